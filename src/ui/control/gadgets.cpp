// The gadgets seen from the rest of the program, the list view and the window's events.
#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindowStateChangeEvent>

#include "core/frame/texts.h"
#include "ui/window/drawerfield.h"
#include "ui/window/listdelegate.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "platform/paths.h"

// --- gadget values ---

std::string myGUI::getCamDrawer() const
{
    return gadCampath ? gadCampath->drawer().toStdString() : campathValue;
}

void myGUI::setCamDrawer(const std::string& drawer)
{
    campathValue = drawer;
    if (gadCampath)
        gadCampath->setDrawer(QString::fromStdString(drawer));
}

std::string myGUI::getDownloadDrawer() const
{
    return gadDownloadpath ? gadDownloadpath->drawer().toStdString() : downloadpathValue;
}

void myGUI::setDownloadDrawer(const std::string& drawer)
{
    downloadpathValue = drawer;
    if (gadDownloadpath)
        gadDownloadpath->setDrawer(QString::fromStdString(drawer));
}

bool myGUI::getDelpic() const
{
    return gadDelpic ? gadDelpic->isChecked() : delpicValue;
}

void myGUI::setDelpic(bool on)
{
    delpicValue = on;
    if (gadDelpic)
        gadDelpic->setChecked(on);
}

namespace {

// The bar's format expands %p, %v and %m; our text is shown as it is.
QString literalFormat(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('%'), QStringLiteral("%\u200B"));
    return s;
}

} // namespace

void myGUI::setGauge(long level, long max, const char* text)
{
    stageGauge(level, max, text);
    if (!gadGauge)
        return;
    gadGauge->repaint();
    repaintNow();
}

void myGUI::stageGauge(long level, long max, const char* text)
{
    if (text != gaugeText)
        platform::copyBounded(gaugeText, text ? text : "", sizeof gaugeText);
    gaugeWaiting_ = false;
    if (!gadGauge)
        return;
    if (max <= 0) {
        // an empty bar, not the toolkit's busy animation of a 0..0 range
        gadGauge->setRange(0, 1);
        gadGauge->setValue(0);
    } else {
        const int top = int(std::min<long>(max, INT_MAX));
        gadGauge->setRange(0, top);
        gadGauge->setValue(int(std::clamp<long>(level, 0, top)));
    }
    gadGauge->setFormat(literalFormat(gaugeText));
}

void myGUI::followGauge(long level, long max, const char* text)
{
    platform::copyBounded(gaugeText, text ? text : "", sizeof gaugeText);
    gaugeLevel_ = level;
    gaugeMax_ = max;
    gaugeWaiting_ = true;
    if (repaintDue())
        paintGauge();
}

void myGUI::paintGauge()
{
    if (!gaugeWaiting_)
        return;
    gaugeWaiting_ = false;
    setGauge(gaugeLevel_, gaugeMax_, gaugeText);
}

bool myGUI::repaintDue() const
{
    return std::chrono::steady_clock::now() - lastPaint_ >= GAUGE_PAINT_MS;
}

void myGUI::setCopyEnabled(bool on)
{
    if (gadCopy)
        gadCopy->setEnabled(on);
}

void myGUI::setBusy(bool on)
{
    if (on) {
        if (busyDepth_++ == 0 && winObj)
            winObj->setCursor(Qt::BusyCursor);
        return;
    }
    if (busyDepth_ == 0)
        return;
    if (--busyDepth_ == 0 && winObj)
        winObj->unsetCursor();
}

void myGUI::repaintNow()
{
    lastPaint_ = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

// --- the list over the model ---

void myGUI::detachList()
{
    if (listModel)
        listModel->detach();
}

void myGUI::attachList(bool clearHighlight)
{
    if (!listModel)
        return;
    listModel->attach();
    if (clearHighlight && gadListe && gadListe->selectionModel()) {
        gadListe->selectionModel()->clearSelection();
        gadListe->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

PicEntry* myGUI::getHighlighted() const
{
    if (!listModel || !gadListe || !listModel->isAttached() || !gadListe->selectionModel())
        return nullptr;
    const QModelIndexList picked = gadListe->selectionModel()->selectedIndexes();
    if (picked.isEmpty())
        return nullptr;
    return listModel->entryAt(picked.first());
}

void myGUI::setHighlighted(PicEntry* entry, bool scrollIntoView)
{
    if (!listModel || !gadListe || !gadListe->selectionModel())
        return;
    QItemSelectionModel* sm = gadListe->selectionModel();
    const QModelIndex index = entry ? listModel->indexOfEntry(entry) : QModelIndex();
    if (!index.isValid()) {
        sm->clearSelection();
        sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    sm->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scrollIntoView)
        gadListe->scrollTo(index);
}

void myGUI::scrollToEntry(PicEntry* entry)
{
    if (!listModel || !gadListe || !entry)
        return;
    const QModelIndex index = listModel->indexOfEntry(entry);
    if (index.isValid())
        gadListe->scrollTo(index);
}

void myGUI::refreshList()
{
    if (listModel)
        listModel->ticksChanged();
    if (gadListe)
        gadListe->viewport()->update();
}

// --- MainWindow ---

MainWindow::MainWindow(myGUI& gui) : QMainWindow(nullptr), gui_(gui) {}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close button is an input like any other; the loop decides.
    event->ignore();
    gui_.postInput({WinInput::CloseGadget});
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A window that waited as an icon with its updates off is painted as soon as it is open,
    // also when the window manager opened it without our knowing (one that ignores the
    // minimized start, or an opening taken for the echo of our own change).
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized) && isVisible())
        setUpdatesEnabled(true);
    // Only changes made by the window manager are requests; our own are not, nor is the
    // window manager's late answer to one of ours.
    if (event->type() != QEvent::WindowStateChange || !event->spontaneous())
        return;
    if (ownChange_.isValid() && ownChange_.elapsed() < kEchoMs)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    const bool isNowMinimized = windowState() & Qt::WindowMinimized;
    WinInput::Kind kind;
    if (!wasMinimized && isNowMinimized && gui_.win)
        kind = WinInput::Iconify;
    else if (wasMinimized && !isNowMinimized && gui_.iconified_)
        kind = WinInput::Uniconify;
    else
        return;
    // handled after the window system has finished its own state change
    QMetaObject::invokeMethod(
        this, [this, kind] { gui_.postInput({kind}); }, Qt::QueuedConnection);
}

// --- PicListView ---

namespace {

constexpr int kCellPadding = 14;
constexpr int kThumbGap = 6; // between a thumbnail and its name

} // namespace

PicListView::PicListView(myGUI& gui, const int* weights, QWidget* parent)
    : QTreeView(parent), gui_(gui), weights_(weights)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // a name too long for its column loses its middle, so that its start and end show
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(8);
    setItemDelegate(new PicListDelegate(this));
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        reportRelease(index, tickEdits_ != tickEditsAtPress_ ? 32 : LISTEVENT_CLICK);
    });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { reportRelease(index, LISTEVENT_DOUBLECLICK); });
}

void PicListView::reportRelease(const QModelIndex& index, int kind)
{
    WinInput in{WinInput::GadgetUp, GAD_LISTE, kind};
    in.column = index.column();
    gui_.postInput(in);
}

void PicListView::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    forgetWidths();
    // A click that toggles a tick box changes data between press and release.
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &PicListView::noteTickEdit);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &PicListView::forgetWidths);
    }
}

void PicListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetWidths();
    QTreeView::changeEvent(event);
}

void PicListView::forgetWidths()
{
    fixedKnown_ = false;
    for (int c = 0; c < PIC_COLUMNS; ++c) {
        measuredText_[c].clear();
        measuredWidth_[c] = 0;
    }
}

void PicListView::mousePressEvent(QMouseEvent* event)
{
    tickEditsAtPress_ = tickEdits_;
    QTreeView::mousePressEvent(event);
}

void PicListView::measureFixedWidths() const
{
    if (fixedKnown_)
        return;
    // The longest texts a column holds, and its title.
    static const char* const samples[PIC_COLUMNS] = {
        "", "2026-04-19", "IMG_0000.JPG", "0000 x 0000", "2026-04-19/MMM_0000.MOV", "000000000", ""};
    const QFontMetrics fm = fontMetrics();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    for (int c = 0; c < PIC_COLUMNS; ++c) {
        int width = fm.horizontalAdvance(QString::fromUtf8(samples[c]));
        if (c == COL_DATE) {
            width = std::max(width, fm.horizontalAdvance(QString::fromUtf8(tx(STR_TX_Date_Today))));
            width = std::max(width, fm.horizontalAdvance(QString::fromUtf8(tx(STR_TX_Date_Yesterday))));
        }
        if (c == COL_TICK)
            width = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        sampleWidth_[c] = width + kCellPadding;
        titleWidth_[c] = 0;
        if (model()) {
            const QString title = model()->headerData(c, Qt::Horizontal).toString();
            titleWidth_[c] = header()->fontMetrics().horizontalAdvance(title) + 2 * margin + kCellPadding;
        }
    }
    fixedKnown_ = true;
}

int PicListView::longestTextWidth(int column, const QString& text) const
{
    if (text != measuredText_[column]) {
        measuredText_[column] = text;
        measuredWidth_[column] = fontMetrics().horizontalAdvance(text);
    }
    return measuredWidth_[column];
}

int PicListView::minimumColumnWidth(int column) const
{
    measureFixedWidths();
    int width = sampleWidth_[column];
    if (column == COL_NAME && thumbEdge_ > 0)
        width += thumbEdge_ + kThumbGap;
    if (!model())
        return width;
    width = std::max(width, titleWidth_[column]);
    // The widest text of the rows: the list keeps its longest one per column as entries are
    // made, so no row is measured here.
    if (const auto* pics = qobject_cast<const PicListModel*>(model()); pics && column != COL_TICK)
        width = std::max(width, longestTextWidth(column, pics->longestText(column)) + kCellPadding);
    return width;
}

// The width is shared by the weights; a column whose share is narrower than its texts
// keeps its minimum and the others share the rest.
void PicListView::applyColumnWidths()
{
    if (!model())
        return;
    int minimum[COL_EMPTY];
    bool atMinimum[COL_EMPTY] = {};
    for (int c = 0; c < COL_EMPTY; ++c)
        minimum[c] = minimumColumnWidth(c);
    // the last, empty column keeps its smallest width, so that no scroll bar is needed
    const int avail = viewport()->width() - header()->minimumSectionSize();
    // Too narrow for every text: the columns give up what their longest texts need beyond
    // their samples, in that proportion (such texts are shortened in the middle), so that
    // all six columns show.
    int needed = 0;
    for (int c = 0; c < COL_EMPTY; ++c)
        needed += minimum[c];
    if (needed > avail) {
        int floor[COL_EMPTY] = {};
        int spare = 0;
        for (int c = COL_DATE; c < COL_EMPTY; ++c) {
            floor[c] =
                std::max(sampleWidth_[c] + (c == COL_NAME && thumbEdge_ > 0 ? thumbEdge_ + kThumbGap : 0),
                         titleWidth_[c]);
            spare += std::max(0, minimum[c] - floor[c]);
        }
        const int cut = std::min(spare, needed - avail);
        int left = cut;
        for (int c = COL_DATE; c < COL_EMPTY; ++c) {
            const int share =
                spare > 0 ? int((long long)std::max(0, minimum[c] - floor[c]) * cut / spare) : 0;
            minimum[c] -= share;
            left -= share;
        }
        // what the rounding left, from the columns that still have some to give
        for (int c = COL_DATE; c < COL_EMPTY && left > 0; ++c) {
            const int take = std::min(left, std::max(0, minimum[c] - floor[c]));
            minimum[c] -= take;
            left -= take;
        }
    }
    int width[PIC_COLUMNS] = {};
    for (bool changed = true; changed;) {
        changed = false;
        int rest = avail;
        int weights = 0;
        for (int c = 0; c < COL_EMPTY; ++c) {
            if (atMinimum[c])
                rest -= minimum[c];
            else
                weights += weights_[c];
        }
        for (int c = 0; c < COL_EMPTY; ++c) {
            if (atMinimum[c]) {
                width[c] = minimum[c];
                continue;
            }
            width[c] = weights > 0 ? std::max(0, rest) * weights_[c] / weights : minimum[c];
            if (width[c] < minimum[c]) {
                atMinimum[c] = true;
                changed = true;
            }
        }
    }
    int used = 0;
    for (int c = 0; c < COL_EMPTY; ++c)
        used += width[c];
    width[COL_EMPTY] = std::max(header()->minimumSectionSize(), viewport()->width() - used);
    bool changed = false;
    {
        // The view hears of the new widths here, not at its next timer, which would lay out
        // its geometries once more and paint the rows a second time after their first paint.
        const QSignalBlocker quiet(header());
        for (int c = 0; c < PIC_COLUMNS; ++c) {
            if (header()->sectionSize(c) != width[c]) {
                header()->resizeSection(c, width[c]);
                changed = true;
            }
        }
    }
    if (changed)
        viewport()->update();
    // The scroll bars' ranges follow the new widths at once: when the vertical bar has just
    // narrowed the viewport, the horizontal bar would otherwise be shown for the old widths,
    // painted, and taken away again with a second layout.
    updateGeometries();
}

void PicListView::setThumbEdge(int edge)
{
    thumbEdge_ = edge > 0 ? edge : 0;
    setIconSize(thumbEdge_ > 0 ? QSize(thumbEdge_, thumbEdge_) : QSize());
    relayoutRows();
    updateGeometry();
}

void PicListView::relayoutRows()
{
    executeDelayedItemsLayout();
    applyColumnWidths();
}

QSize PicListView::sizeHint() const
{
    // room for every column, the scroll bar and a little more for names wider than the samples
    int width =
        2 * frameWidth() + verticalScrollBar()->sizeHint().width() + header()->minimumSectionSize() + 16;
    for (int c = 0; c < COL_EMPTY; ++c)
        width += minimumColumnWidth(c);
    const int rows = 12; // the automatic size shows at least twelve rows
    const int rowHeight = std::max(fontMetrics().height() + 6, thumbEdge_ + 2);
    const int height = 2 * frameWidth() + header()->sizeHint().height() + rows * rowHeight;
    return {width, height};
}

void PicListView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    applyColumnWidths();
}

// The viewport also narrows when the vertical scroll bar comes.
bool PicListView::viewportEvent(QEvent* event)
{
    const bool handled = QTreeView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        applyColumnWidths();
    return handled;
}

// --- MainInputFilter ---

bool MainInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ToolTip)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !gui_.getWinObj() || widget->window() != gui_.getWinObj())
        return false;
    if (type == QEvent::ToolTip)
        return !gui_.helpEnabled();
    // Cursor up and down move the highlighted row the program's way, wherever the focus
    // is in the window; the list view's own cursor handling stays out.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (key->key() == Qt::Key_F10) {
        // F10 opens the first menu, as on most desktops
        QMenuBar* bar = gui_.getWinObj()->menuBar();
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().first());
        return true;
    }
    if (key->key() == Qt::Key_Space && qobject_cast<PicListView*>(widget)) {
        // Space ticks or unticks the highlighted row, whichever of its cells was clicked
        if (PicEntry* entry = gui_.getHighlighted())
            gui_.model()->setData(gui_.model()->indexOfEntry(entry, COL_TICK),
                                  entry->checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && qobject_cast<PicListView*>(widget)) {
        // Return on the highlighted row starts the viewer like a double click
        if (gui_.getHighlighted())
            gui_.postInput({WinInput::GadgetUp, GAD_LISTE, LISTEVENT_DOUBLECLICK});
        return true;
    }
    if (key->key() == Qt::Key_Up) {
        gui_.postInput({WinInput::RawKey, 0, RAWKEY_UP});
        return true;
    }
    if (key->key() == Qt::Key_Down) {
        gui_.postInput({WinInput::RawKey, 0, RAWKEY_DOWN});
        return true;
    }
    return false;
}
