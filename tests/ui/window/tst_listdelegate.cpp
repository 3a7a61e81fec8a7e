// The list's cells look exactly as the style paints them, in every state a row can be in;
// the short way is taken only under the style it repeats.
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>
#include <QtMath>

#include "core/frame/globals.h"
#include "ui/window/guitestutil.h"
#include "ui/window/lazyicons.h"
#include "ui/window/listdelegate.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "thumbs/thumbnailloader.h"
#include "core/prefs/viewprefs.h"
#include "support/testsupport.h"

namespace {

constexpr int kRows = 30;
constexpr int kLongRow = 4;  // its name is much longer than the others
constexpr int kEmptyRow = 5; // no picture size
constexpr int kBlankRow = 8; // its thumbnail is still being made
// the rows with a thumbnail of their own
constexpr int kThumbRows[] = {1, 2, 7};

QString nameOf(int row)
{
    if (row == kLongRow)
        return QStringLiteral("IMG_0004_mit_einem_recht_langen_Namen_ÄÖÜ.JPG");
    return QStringLiteral("IMG_%1.JPG").arg(row, 4, 10, QChar('0'));
}

void fillList()
{
    gb_GUI.detachList();
    gb_GUI.FreigebenListe();
    for (int row = 0; row < kRows; ++row) {
        PicEntry* entry = gb_GUI.CreateEntry("2026-04-19", nameOf(row).toUtf8().constData(),
                                             row == kEmptyRow ? "" : "4000 x 3000", "5123456", "2026-04-19");
        // ticked and unticked rows, plain, selected and greyed among both
        entry->checked = row % 3 != 0;
    }
    gb_GUI.attachList(true);
}

PicListView* listView()
{
    return static_cast<PicListView*>(gb_GUI.getWinObj()->findChild<QTreeView*>());
}

PicListDelegate* ourDelegate()
{
    return qobject_cast<PicListDelegate*>(listView()->itemDelegate());
}

// The list's viewport as painted now, and as the toolkit's own delegate paints it.
QImage painted(PicListView* view)
{
    return view->viewport()->grab().toImage();
}

QImage paintedByTheToolkit(PicListView* view)
{
    QAbstractItemDelegate* ours = view->itemDelegate();
    QStyledItemDelegate plain;
    view->setItemDelegate(&plain);
    const QImage image = painted(view);
    view->setItemDelegate(ours);
    return image;
}

// Makes window the active one (another window: the list's window is inactive).
bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The width of the name column at which the name of row just fits the cell's text room.
int snugWidth(const PicListView* view, int row)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return qCeil(QFontMetricsF(view->font()).horizontalAdvance(nameOf(row))) + 2 * margin;
}

// A picture file in the current folder under the name of row, with a small thumbnail of four
// colours behind some other bytes; the row learns where it lies.
bool giveThumbnail(int row)
{
    QImage image(48, 36, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QPainter paint(&image);
    paint.fillRect(24, 0, 24, 18, QColor(30, 160, 40));
    paint.fillRect(0, 18, 24, 18, QColor(20, 40, 210));
    paint.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", 90))
        return false;
    const std::string before(64, '\x55');
    const std::string bytes = before + std::string(jpeg.constData(), static_cast<size_t>(jpeg.size()));
    if (!testsupport::writeFile(nameOf(row).toStdString(), bytes))
        return false;
    ThumbPlace& place = gb_GUI.liste().at(row)->thumb;
    place.offset = static_cast<std::uint32_t>(before.size());
    place.length = static_cast<std::uint16_t>(jpeg.size());
    place.orientation = 1;
    return true;
}

// Thumbnails of size at the names: the rows of kThumbRows with their own, read and arrived,
// the others with the neutral stand-in.
bool showThumbnails(ThumbSize size)
{
    gb_GUI.setThumbSize(size, false);
    for (const int row : kThumbRows)
        if (!giveThumbnail(row))
            return false;
    gb_GUI.model()->showRows(0, kRows - 1);
    ThumbnailLoader* loader = gb_GUI.thumbnails();
    const int wanted = static_cast<int>(std::size(kThumbRows));
    // the rows without an EXIF thumbnail are decoded from their file, too (none: the neutral card)
    return QTest::qWaitFor([&] { return loader->idle() && loader->cached() >= wanted; }, 10000);
}

// The palette with other colours for an inactive or disabled list than for the active one.
QPalette distinctGroups(QPalette palette)
{
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 120, 0));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 120));
    palette.setColor(QPalette::Inactive, QPalette::Text, QColor(0, 100, 0));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(90, 90, 90));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(250, 250, 0));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 0, 150));
    return palette;
}

// The rows the viewport shows, whole or in part.
unsigned long rowsShown(const PicListView* view)
{
    unsigned long rows = 0;
    for (int row = 0; row < kRows; ++row)
        if (view->visualRect(gb_GUI.model()->index(row, COL_DATE)).intersects(view->viewport()->rect()))
            ++rows;
    return rows;
}

// The toolkit's own delegate, noting whether it painted a cell under the mouse pointer.
class HoverSeen : public QStyledItemDelegate {
public:
    mutable bool seen = false;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        seen = seen || (option.state & QStyle::State_MouseOver);
        QStyledItemDelegate::paint(painter, option, index);
    }
};

} // namespace

class TestListDelegate : public QObject {
    Q_OBJECT

    testsupport::RequesterRecorder rec_;
    guitest::TempCwd cwd_; // the list's look file, should anything write it
    QWidget other_;        // takes the activation away from the main window

private slots:
    void initTestCase()
    {
        // the application's style wrapped as the program wraps it, over the toolkit's own
        QApplication::setStyle(new LazyIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        other_.resize(100, 100);
        other_.move(900, 0);
    }
    void init()
    {
        gb_Catalog = nullptr;
        guitest::resetPrefs();
        QVERIFY(gb_GUI.CreateAllWinObjects());
        gb_GUI.setThumbSize(ThumbSize::None, false);
        QVERIFY(gb_GUI.ShowWin());
        gb_GUI.getWinObj()->resize(1400, 640);
        fillList();
        QCoreApplication::processEvents();
        QVERIFY(ourDelegate());
    }
    void cleanup()
    {
        other_.hide();
        gb_GUI.CloseWin(true);
        gb_GUI.DestroyAllWinObjects();
        QVERIFY(rec_.seen.empty());
    }

    // Every state of a row, painted by the view with our delegate and with the toolkit's own:
    // the same pixels, and every cell took the short way.
    void sameAsTheStyle_data()
    {
        QTest::addColumn<int>("current");    // -1: none
        QTest::addColumn<bool>("focus");     // the list has the keyboard focus
        QTest::addColumn<bool>("active");    // its window is the active one
        QTest::addColumn<int>("present");    // a row already in the download drawer, -1: none
        QTest::addColumn<int>("nameWidth");  // the name column's width, 0: as the view sets it
        QTest::addColumn<int>("elide");      // the view's elide mode
        QTest::addColumn<int>("thumbnails"); // a ThumbSize: thumbnails at the names
        QTest::addColumn<bool>("enabled");   // the list takes input

        const int right = Qt::ElideRight;
        const int none = int(ThumbSize::None);
        const int small = int(ThumbSize::Small);
        const int large = int(ThumbSize::Large);
        QTest::newRow("plain rows") << -1 << false << true << -1 << 0 << right << none << true;
        QTest::newRow("selected, active window") << 2 << false << true << -1 << 0 << right << none << true;
        QTest::newRow("selected, inactive window") << 2 << false << false << -1 << 0 << right << none << true;
        QTest::newRow("current row with focus") << 3 << true << true << -1 << 0 << right << none << true;
        QTest::newRow("current row, focus, inactive")
            << 3 << true << false << -1 << 0 << right << none << true;
        QTest::newRow("already present (greyed)") << -1 << false << true << 6 << 0 << right << none << true;
        QTest::newRow("present and selected") << 6 << true << true << 6 << 0 << right << none << true;
        QTest::newRow("present, selected, inactive")
            << 6 << false << false << 6 << 0 << right << none << true;
        QTest::newRow("wider than its column (elided)")
            << -1 << false << true << -1 << 60 << right << none << true;
        QTest::newRow("elided in the middle")
            << -1 << false << true << -1 << 60 << int(Qt::ElideMiddle) << none << true;
        QTest::newRow("elided, selected") << kLongRow << true << true << -1 << 60 << right << none << true;
        QTest::newRow("not elided at all")
            << -1 << false << true << -1 << 60 << int(Qt::ElideNone) << none << true;
        QTest::newRow("long name just fits") << -1 << false << true << -1 << -1 << right << none << true;
        QTest::newRow("long name a pixel too wide")
            << -1 << false << true << -1 << -2 << right << none << true;
        QTest::newRow("empty text selected") << kEmptyRow << true << true << -1 << 0 << right << none << true;
        QTest::newRow("thumbnails on") << -1 << false << true << 6 << 0 << right << small << true;
        QTest::newRow("thumbnails on, selected") << 7 << true << true << -1 << 0 << right << small << true;
        QTest::newRow("thumbnail selected, inactive")
            << 7 << false << false << -1 << 0 << right << small << true;
        QTest::newRow("stand-in selected") << 3 << false << true << -1 << 0 << right << small << true;
        QTest::newRow("stand-in being made, selected")
            << kBlankRow << true << true << -1 << 0 << right << small << true;
        QTest::newRow("thumbnail present and selected")
            << 1 << true << true << 1 << 0 << right << small << true;
        QTest::newRow("thumbnails, name elided") << 2 << true << true << -1 << 60 << right << small << true;
        QTest::newRow("thumbnails, disabled list") << 2 << false << true << 6 << 0 << right << small << false;
        QTest::newRow("large thumbnails") << -1 << false << true << 6 << 0 << right << large << true;
        QTest::newRow("large thumbnails, selected") << 2 << true << true << -1 << 0 << right << large << true;
        QTest::newRow("large thumbnails, inactive")
            << 1 << false << false << 1 << 0 << right << large << true;
        QTest::newRow("disabled list") << -1 << false << true << 6 << 0 << right << none << false;
        QTest::newRow("disabled list, selected") << 2 << false << true << -1 << 0 << right << none << false;
    }
    void sameAsTheStyle()
    {
        QFETCH(int, current);
        QFETCH(bool, focus);
        QFETCH(bool, active);
        QFETCH(int, present);
        QFETCH(int, nameWidth);
        QFETCH(int, elide);
        QFETCH(int, thumbnails);
        QFETCH(bool, enabled);

        PicListView* view = listView();
        // colours of their own for the inactive and the disabled list, as a desktop may set
        view->setPalette(distinctGroups(view->palette()));
        view->setEnabled(enabled);
        if (thumbnails != int(ThumbSize::None)) {
            // room for as many rows as the small ones leave
            gb_GUI.getWinObj()->resize(1400, thumbnails == int(ThumbSize::Large) ? 1100 : 640);
            QVERIFY(showThumbnails(ThumbSize(thumbnails)));
        }
        if (present >= 0) {
            gb_GUI.liste().at(present)->present = true;
            gb_GUI.model()->entriesChanged();
        }
        view->setTextElideMode(Qt::TextElideMode(elide));
        if (nameWidth == -1 || nameWidth == -2)
            nameWidth = snugWidth(view, kLongRow) - (nameWidth == -2 ? 1 : 0);
        if (nameWidth > 0)
            view->header()->resizeSection(COL_NAME, nameWidth);
        if (current >= 0)
            gb_GUI.setHighlighted(gb_GUI.liste().at(current), false);
        QVERIFY(activate(gb_GUI.getWinObj()));
        if (focus)
            view->setFocus(Qt::TabFocusReason);
        else
            view->clearFocus();
        if (!active) {
            other_.show();
            QVERIFY(activate(&other_));
        }
        QCoreApplication::processEvents();
        QCOMPARE(view->isActiveWindow(), active);
        QCOMPARE(view->hasFocus(), focus && active);
        QCOMPARE(view->textElideMode(), Qt::TextElideMode(elide));

        ThumbnailLoader* loader = gb_GUI.thumbnails();
        if (thumbnails != int(ThumbSize::None)) {
            // a thumbnail asked for now shows the blank stand-in until it arrives, which it
            // cannot while the view paints
            gb_GUI.liste().at(kBlankRow)->thumb = gb_GUI.liste().at(kThumbRows[0])->thumb;
            const QImage own = loader->decoration(*gb_GUI.liste().at(kThumbRows[0])).toImage();
            const QImage neutral = loader->decoration(*gb_GUI.liste().at(0)).toImage();
            PicEntry waiting; // asked for by no view: still being made
            waiting.text[COL_NAME] = "NOT_YET_0001.JPG";
            waiting.thumb = gb_GUI.liste().at(kThumbRows[0])->thumb;
            const QImage blank = loader->decoration(waiting).toImage();
            QCOMPARE(own.width(), thumbEdge(ThumbSize(thumbnails)));
            QVERIFY(own != neutral && own != blank && blank != neutral);
        }

        const unsigned long before = ourDelegate()->quickCells();
        const QImage ours = painted(view);
        const unsigned long quick = ourDelegate()->quickCells() - before;
        const QImage toolkit = paintedByTheToolkit(view);
        if (thumbnails != int(ThumbSize::None))
            QVERIFY(!loader->decoration(*gb_GUI.liste().at(kBlankRow)).toImage().isNull());
        QVERIFY(!ours.isNull());
        QCOMPARE(ours, toolkit);
        // every column of every row shown (tick box, date, name with or without its
        // thumbnail, sizes, target, the empty last column)
        const unsigned long shown = rowsShown(view);
        QVERIFY(shown >= 8);
        QVERIFY(view->header()->sectionPosition(COL_EMPTY) < view->viewport()->width());
        const unsigned long perRow = 7;
        QVERIFY2(quick == perRow * shown,
                 qPrintable(QStringLiteral("%1 cells the short way for %2 rows").arg(quick).arg(shown)));
    }

    // The row under the mouse pointer, also when it is the selected one.
    void hoveredRowSameAsTheStyle_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("plain row") << 8;
        QTest::newRow("selected row") << 2;
    }
    void hoveredRowSameAsTheStyle()
    {
        QFETCH(int, row);
        PicListView* view = listView();
        gb_GUI.setHighlighted(gb_GUI.liste().at(2), false);
        QVERIFY(activate(gb_GUI.getWinObj()));
        view->viewport()->setAttribute(Qt::WA_Hover);
        const QPoint over = view->visualRect(gb_GUI.model()->index(row, COL_DATE)).center();
        QTest::mouseMove(view->viewport(), over);
        QCoreApplication::processEvents();

        const unsigned long before = ourDelegate()->quickCells();
        const QImage ours = painted(view);
        QCOMPARE(ourDelegate()->quickCells() - before, 7 * rowsShown(view));
        QAbstractItemDelegate* own = view->itemDelegate();
        HoverSeen plain;
        view->setItemDelegate(&plain);
        const QImage toolkit = painted(view);
        view->setItemDelegate(own);
        QVERIFY2(plain.seen, "no cell was painted as hovered");
        QCOMPARE(ours, toolkit);
    }

    // Under any other style, or a wrapper that might draw differently, the style paints each
    // cell itself.
    void otherStylesPaintThemselves_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("wrapped"); // in a plain proxy style
        QTest::addColumn<bool>("quick");
        QTest::newRow("Fusion") << "Fusion" << false << true;
        QTest::newRow("Windows") << "Windows" << false << false;
        QTest::newRow("Fusion under another wrapper") << "Fusion" << true << false;
        QTest::newRow("Windows under our wrapper") << "Windows" << false << false;
    }
    void otherStylesPaintThemselves()
    {
        QFETCH(QString, style);
        QFETCH(bool, wrapped);
        QFETCH(bool, quick);
        std::unique_ptr<QStyle> own(QStyleFactory::create(style));
        QVERIFY(own);
        if (wrapped)
            own = std::make_unique<QProxyStyle>(own.release());
        else if (QByteArray(QTest::currentDataTag()).contains("our wrapper"))
            own = std::make_unique<LazyIconStyle>(own.release());
        PicListView* view = listView();
        view->setStyle(own.get());
        gb_GUI.setHighlighted(gb_GUI.liste().at(2), false);
        QCoreApplication::processEvents();

        const unsigned long before = ourDelegate()->quickCells();
        const QImage ours = painted(view);
        const bool tookShortWay = ourDelegate()->quickCells() != before;
        const QImage toolkit = paintedByTheToolkit(view);
        view->setStyle(nullptr);
        QCOMPARE(tookShortWay, quick);
        QCOMPARE(ours, toolkit);
    }

    // Texts no single line shows the same by every text path are left to the style.
    void unusualTextsLeftToTheStyle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("line break") << QStringLiteral("IMG\n0001.JPG");
        QTest::newRow("control character") << QStringLiteral("IMG\x01"
                                                             "0001.JPG");
        QTest::newRow("right to left") << QStringLiteral("תמונה_0001.JPG");
        QTest::newRow("direction mark") << QStringLiteral("IMG\u202e0001.JPG");
        QTest::newRow("beyond the first plane") << QStringLiteral("IMG_\U0001E900.JPG");
    }
    void unusualTextsLeftToTheStyle()
    {
        QFETCH(QString, name);
        gb_GUI.detachList();
        gb_GUI.FreigebenListe();
        gb_GUI.CreateEntry("2026-04-19", name.toUtf8().constData(), "1 x 1", "1", "2026-04-19");
        gb_GUI.attachList(true);
        QCoreApplication::processEvents();
        PicListView* view = listView();
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.state &= ~QStyle::State_HasFocus; // as the view paints a cell of its rows
        option.widget = view;
        option.showDecorationSelected = true;
        option.rect = view->visualRect(gb_GUI.model()->index(0, COL_NAME));
        QVERIFY(option.rect.width() > 0);
        QImage image(view->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const unsigned long before = ourDelegate()->quickCells();
        ourDelegate()->paint(&painter, option, gb_GUI.model()->index(0, COL_NAME));
        QCOMPARE(ourDelegate()->quickCells(), before);
        ourDelegate()->paint(&painter, option, gb_GUI.model()->index(0, COL_DATE));
        QCOMPARE(ourDelegate()->quickCells(), before + 1);
        // and the list as a whole still looks as the style paints it
        painter.end();
        QCOMPARE(painted(view), paintedByTheToolkit(view));
    }
};

QTEST_MAIN(TestListDelegate)
#include "tst_listdelegate.moc"
