// The modal preferences dialog: builds its gadgets once, copies the record in and out and
// runs its own wait until the user accepts or cancels.
#include "prefs/myPrefs.h"

#include <algorithm>
#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

#include "frame/requester.h"
#include "frame/texts.h"
#include "gui/drawerfield.h"
#include "gui/myGUI.h"
#include "platform/paths.h"

namespace {

enum : int {
    GID_CAMPATH = 1,
    GID_DOWNLOADPATH = 2,
    GID_PREFIX = 3,
    GID_OFFSET = 4,
    GID_DELPIC = 5,
    GID_SELECT = 6,
    GID_WINPOS = 7,
    GID_WINSIZE = 8,
    GID_USE = 9,
    GID_CANCEL = 10,
};

// Without a close button; Escape and a close request from the window manager count as a
// press of "_Abbrechen".
class PrefsDialog : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> onCancel;
    void reject() override
    {
        if (onCancel)
            onCancel();
    }
};

// "_Speichern" -> "&Speichern" (a literal "&" is doubled).
QString mnemonic(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const qsizetype at = s.indexOf(QLatin1Char('_'));
    if (at >= 0)
        s[at] = QLatin1Char('&');
    return s;
}

QString qtx(const TextEntry& e)
{
    return QString::fromUtf8(tx(e));
}

QComboBox* makeChooser(const char* const* labels, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const char* const* l = labels; *l; ++l)
        box->addItem(QString::fromUtf8(*l));
    box->setCurrentIndex(0);
    return box;
}

// A mode value from the record as a chooser position; values the chooser does not offer
// show its first entry.
int chooserIndex(long value, const QComboBox* box)
{
    return value >= 0 && value < box->count() ? int(value) : 0;
}

long chooserValue(const QComboBox* box)
{
    return box->currentIndex() < 0 ? 0 : box->currentIndex();
}

} // namespace

bool myPrefs::CreateAllWinObjects()
{
    if (winObj)
        return true;
    if (!haveWidgetApplication())
        return false;

    selectLabels[0] = tx(STR_TX_SelectNone);
    selectLabels[1] = tx(STR_TX_SelectAll);
    selectLabels[2] = tx(STR_TX_Date_Today);
    selectLabels[3] = tx(STR_TX_Date_Yesterday);
    selectLabels[4] = nullptr;
    winposLabels[0] = tx(STR_TX_WinposCenter);
    winposLabels[1] = tx(STR_TX_WinposLefttop);
    winposLabels[2] = tx(STR_TX_WinposSave);
    winposLabels[3] = nullptr;
    winsizeLabels[0] = tx(STR_TX_WinsizeAuto);
    winsizeLabels[1] = tx(STR_TX_WinsizeSave);
    winsizeLabels[2] = nullptr;

    auto* dlg = new PrefsDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dlg->setWindowTitle(qtx(STR_TX_PrefsWindowTitle));
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->onCancel = [this] { postInput(GID_CANCEL); };

    gadCampath = new DrawerField(qtx(STR_TX_Titel_Kamera), dlg);
    gadDownloadpath = new DrawerField(qtx(STR_TX_Titel_Download), dlg);
    gadPrefix = new QLineEdit(dlg);
    gadPrefix->setMaxLength(3);
    // Printable ASCII without the path separators: a prefix always fits its 3 bytes and
    // never turns a target name into a path.
    gadPrefix->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -.0-9;-~]{0,3}")), gadPrefix));
    gadOffset = new QSpinBox(dlg);
    gadOffset->setRange(-9999, 9999);
    gadDelpic = new QCheckBox(qtx(STR_TX_Gad_Delpic), dlg);
    gadSelect = makeChooser(selectLabels, dlg);
    gadWinpos = makeChooser(winposLabels, dlg);
    gadWinsize = makeChooser(winsizeLabels, dlg);
    gadUse = new QPushButton(mnemonic(tx(STR_TX_Gad_Use)), dlg);
    gadCancel = new QPushButton(mnemonic(tx(STR_TX_Gad_Cancel)), dlg);

    auto* defaults = new QGroupBox(qtx(STR_TX_Gad_DefaultGroup), dlg);
    auto* defaultsForm = new QFormLayout(defaults);
    defaultsForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    defaultsForm->addRow(qtx(STR_TX_Gad_Kamera), gadCampath);
    defaultsForm->addRow(qtx(STR_TX_Gad_Download), gadDownloadpath);
    defaultsForm->addRow(qtx(STR_TX_Gad_Prefix), gadPrefix);
    defaultsForm->addRow(qtx(STR_TX_Gad_Offset), gadOffset);
    defaultsForm->addRow(QStringLiteral(" "), gadDelpic);
    defaultsForm->addRow(qtx(STR_TX_Gad_Select), gadSelect);

    auto* windata = new QGroupBox(qtx(STR_TX_Gad_WindataGroup), dlg);
    auto* windataForm = new QFormLayout(windata);
    windataForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    windataForm->addRow(qtx(STR_TX_Gad_Winpos), gadWinpos);
    windataForm->addRow(qtx(STR_TX_Gad_Winsize), gadWinsize);

    // Both groups share one label column; the short fields keep their natural width.
    int labelWidth = 0;
    for (QFormLayout* form : {defaultsForm, windataForm})
        for (int r = 0; r < form->rowCount(); ++r)
            if (QWidget* l = form->itemAt(r, QFormLayout::LabelRole)->widget())
                labelWidth = std::max(labelWidth, l->sizeHint().width());
    for (QFormLayout* form : {defaultsForm, windataForm})
        for (int r = 0; r < form->rowCount(); ++r)
            if (QWidget* l = form->itemAt(r, QFormLayout::LabelRole)->widget())
                l->setMinimumWidth(labelWidth);
    gadPrefix->setFixedWidth(gadPrefix->fontMetrics().horizontalAdvance(QStringLiteral("MMMMM")) + 12);
    gadOffset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    spacer1 = new QWidget(dlg);
    spacer1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    spacer2 = new QWidget(dlg);
    spacer2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(gadUse);
    buttons->addWidget(spacer2, 1);
    buttons->addWidget(gadCancel);

    rootLayout = new QVBoxLayout;
    rootLayout->addWidget(defaults);
    rootLayout->addWidget(windata);
    rootLayout->addWidget(spacer1, 1);
    rootLayout->addLayout(buttons);
    outerLayout = new QVBoxLayout(dlg);
    outerLayout->addLayout(rootLayout);

    QObject::connect(gadCampath, &DrawerField::released, dlg, [this] { postInput(GID_CAMPATH); });
    QObject::connect(gadDownloadpath, &DrawerField::released, dlg, [this] { postInput(GID_DOWNLOADPATH); });
    QObject::connect(gadUse, &QPushButton::clicked, dlg, [this] { postInput(GID_USE); });
    QObject::connect(gadCancel, &QPushButton::clicked, dlg, [this] { postInput(GID_CANCEL); });

    winObj = dlg;
    return winObj != nullptr;
}

// Widgets can only be deleted while the application object exists; at program end after
// it, the pointers are just dropped.
void myPrefs::DestroyAllWinObjects()
{
    if (winObj && haveWidgetApplication())
        delete winObj;
    winObj = nullptr;
    window = nullptr;
    outerLayout = rootLayout = nullptr;
    gadCampath = gadDownloadpath = nullptr;
    gadPrefix = nullptr;
    gadOffset = nullptr;
    gadSelect = gadWinpos = gadWinsize = nullptr;
    gadDelpic = nullptr;
    gadUse = gadCancel = nullptr;
    spacer1 = spacer2 = nullptr;
    sigMask = 0;
    pendingIds_.clear();
}

// Over the inner area of the main window; centred on the screen while there is none.
void myPrefs::ShowWin()
{
    if (!winObj)
        return;
    const QSize least = winObj->minimumSizeHint().expandedTo(winObj->sizeHint());
    if (QWidget* main = gb_GUI.getWin()) {
        const QRect inner = main->geometry();
        const QSize frame = main->frameGeometry().size() - main->geometry().size();
        winObj->resize((inner.size() - frame).expandedTo(least));
        winObj->move(inner.topLeft());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        winObj->resize(least);
        const QRect avail = screen->availableGeometry();
        winObj->move(avail.center() - QPoint(least.width() / 2, least.height() / 2));
    }
    if (QWidget* main = gb_GUI.getWin()) {
        // belongs to the main window for the window manager, without being its child
        winObj->winId();
        if (winObj->windowHandle() && main->windowHandle())
            winObj->windowHandle()->setTransientParent(main->windowHandle());
    }
    winObj->show();
    winObj->raise();
    winObj->activateWindow();
    if (!winObj->isVisible())
        return;
    window = winObj;
    sigMask = 1;
}

void myPrefs::CloseWin()
{
    if (window)
        window->hide();
    window = nullptr;
    sigMask = 0;
}

void myPrefs::SetupGUI()
{
    if (!winObj)
        return;
    gadCampath->setDrawer(QString::fromUtf8(data.campath));
    gadDownloadpath->setDrawer(QString::fromUtf8(data.downloadpath));
    gadPrefix->setText(QString::fromUtf8(data.prefix));
    gadOffset->setValue(data.offset);
    gadDelpic->setChecked(data.delpic != 0);
    gadSelect->setCurrentIndex(chooserIndex(data.select, gadSelect));
    gadWinpos->setCurrentIndex(chooserIndex(data.winpos, gadWinpos));
    gadWinsize->setCurrentIndex(chooserIndex(data.winsize, gadWinsize));
}

void myPrefs::ReadoutGUI()
{
    if (!winObj)
        return;
    // A drawer whose name does not fit its field keeps the value held so far.
    const QByteArray cam = gadCampath->drawer().toUtf8();
    const char* name = VolumeName(cam.constData());
    if (*name || cam.isEmpty())
        platform::copyBounded(data.campath, name, sizeof data.campath);
    const QByteArray download = gadDownloadpath->drawer().toUtf8();
    name = VolumeName(download.constData());
    if (*name || download.isEmpty())
        platform::copyBounded(data.downloadpath, name, sizeof data.downloadpath);
    platform::copyBounded(data.prefix, gadPrefix->text().toUtf8().constData(), sizeof data.prefix);
    data.offset = gadOffset->value();
    data.delpic = gadDelpic->isChecked() ? 1 : 0;
    data.select = static_cast<uint8_t>(chooserValue(gadSelect));
    data.winpos = static_cast<int32_t>(chooserValue(gadWinpos));
    data.winsize = static_cast<int32_t>(chooserValue(gadWinsize));
}

void myPrefs::postInput(int id)
{
    pendingIds_.push_back(id);
    if (loop_)
        loop_->quit();
}

void myPrefs::breakSignal()
{
    if (!window)
        return;
    breakSeen_ = true;
    if (loop_)
        loop_->quit();
}

// Every input waiting at the call is handled, also after a decision: a cancel behind an
// accepted save ends as a cancel.
signed char myPrefs::HandleWinMsg(signed char state)
{
    while (!pendingIds_.empty()) {
        const int id = pendingIds_.front();
        pendingIds_.erase(pendingIds_.begin());
        switch (id) {
        case GID_CAMPATH:
            gadCampath->request();
            break;
        case GID_DOWNLOADPATH:
            gadDownloadpath->request();
            break;
        case GID_USE:
            if (checkEingabe()) {
                state = 0;
                checkedAccept_ = true;
            }
            break;
        case GID_CANCEL:
            state = -1;
            checkedAccept_ = false;
            break;
        default:
            break;
        }
    }
    return state;
}

bool myPrefs::runPrefs()
{
    if (!winObj)
        CreateAllWinObjects();
    if (!winObj) {
        DisplayRequester(2, "%s", tx(STR_TX_Ok), tx(STR_TX_Err_PrefsCantCreated));
        return false;
    }
    pendingIds_.clear();
    breakSeen_ = false;
    checkedAccept_ = false;
    ShowWin();
    if (!window) {
        // A window that cannot open would leave nothing to wait for.
        CloseWin();
        DisplayRequester(2, "%s", tx(STR_TX_Ok), tx(STR_TX_Err_PrefsCantCreated));
        return false;
    }
    SetupGUI();

    signed char state = 1;
    QEventLoop loop;
    loop_ = &loop;
    while (state > 0) {
        if (pendingIds_.empty() && !breakSeen_)
            loop.exec();
        if (!pendingIds_.empty())
            state = HandleWinMsg(state);
        if (breakSeen_)
            state = 0;
    }
    loop_ = nullptr;

    if (state == 0)
        ReadoutGUI();
    CloseWin();
    pendingIds_.clear();
    breakSeen_ = false;
    // What passed the input check is written at once; values taken by a break without the
    // check stay in memory only.
    if (state == 0 && checkedAccept_) {
        noteChanged();
        Save();
    }
    checkedAccept_ = false;
    return state == 0;
}
