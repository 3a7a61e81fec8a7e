// Cursor up and down in the picture list: the highlight moves, the preview follows, the
// ends stop it, the ticks stay.
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "ui/viewer/previewwindow.h"
#include <QStyleHints>
#include "ui/window/myGUI.h"
#include "support/testsupport.h"
#include "ui/viewer/myViewer.h"

#include "stdoutcapture.h"

namespace {
// navigate() searches the captured output for this text byte for byte, so the spelling and the
// trailing newline must stay exactly as ListeNavi prints them.
const char* const kHint = "HINWEIS: bereis am Kopf/Ende der Liste oder Liste leer !\n";
}

// The tests drive the global gb_GUI and gb_Viewer, whose state outlives a single test. The window
// objects are created once for the whole class. Each test then builds its own list, sets a
// starting highlight, sends key codes to ListeNavi and reads the result back from the highlight
// and the preview window. cleanup() resets what the next test or data row relies on: no open
// preview and gb_Debug at 0.
class TestNavigation : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Replaces the list with count entries, IMG_0001.PNG upwards, each backed by a real 40 x 30
    // picture in the temporary directory so that a preview can load it. A count of 0 leaves the
    // list empty.
    void fillList(int count)
    {
        // The old entries are freed only after the list is detached, and the list is attached
        // again once it is complete.
        gb_GUI.detachList();
        gb_GUI.FreigebenListe();
        for (int i = 0; i < count; ++i) {
            const QString name = QString("IMG_%1.PNG").arg(i + 1, 4, 10, QChar('0'));
            QImage img(40, 30, QImage::Format_RGB32);
            img.fill(Qt::gray);
            QVERIFY(img.save(dir.path() + "/" + name, "PNG"));
            gb_GUI.CreateEntry("2026-04-19", name.toUtf8().constData(), "40 x 30", "100", "2026-04-19");
        }
        gb_GUI.attachList(true);
        // Every other entry ticked, to see that moving never touches a tick.
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            gb_GUI.liste().at(i)->checked = (i % 2 == 0);
        // The ticks were written straight into the entries after attaching, so the display is
        // refreshed separately.
        gb_GUI.refreshList();
    }
    // Copies the flags in list order, so a snapshot taken before a move stays unchanged for the
    // comparison afterwards.
    std::vector<bool> ticks()
    {
        std::vector<bool> t;
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            t.push_back(gb_GUI.liste().at(i)->checked);
        return t;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(gb_GUI.CreateAllWinObjects());
        // A preview path is made of this drawer and the entry's name, so it has to be the
        // directory the tests write their files to.
        gb_GUI.setCamDrawer(dir.path().toStdString());
    }
    void cleanupTestCase()
    {
        gb_Viewer.CloseWin();
        gb_GUI.DestroyAllWinObjects();
    }
    // Runs after each data row too, even a failed one, so the gb_Debug = 1 set in navigate()
    // cannot leak into hintOnlyWhenDebugging().
    void cleanup()
    {
        gb_Viewer.CloseWin();
        gb_Debug = 0;
    }

    void navigate_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("start"); // highlighted index before, -1 none
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("after"); // highlighted index after, -1 none
        QTest::addColumn<bool>("moved");
        QTest::newRow("up, nothing highlighted") << 4 << -1 << int(RAWKEY_UP) << 0 << true;
        // With nothing highlighted, down enters the list at its end: index 3 of 4 entries, while
        // up enters at index 0.
        QTest::newRow("down, nothing highlighted") << 4 << -1 << int(RAWKEY_DOWN) << 3 << true;
        QTest::newRow("up from the middle") << 4 << 2 << int(RAWKEY_UP) << 1 << true;
        QTest::newRow("down from the second to last") << 4 << 2 << int(RAWKEY_DOWN) << 3 << true;
        QTest::newRow("up at the first") << 4 << 0 << int(RAWKEY_UP) << 0 << false;
        QTest::newRow("down at the last") << 4 << 3 << int(RAWKEY_DOWN) << 3 << false;
        QTest::newRow("up on the only entry") << 1 << 0 << int(RAWKEY_UP) << 0 << false;
        QTest::newRow("down on the only entry") << 1 << 0 << int(RAWKEY_DOWN) << 0 << false;
        QTest::newRow("up on an empty list") << 0 << -1 << int(RAWKEY_UP) << -1 << false;
        QTest::newRow("down on an empty list") << 0 << -1 << int(RAWKEY_DOWN) << -1 << false;
        QTest::newRow("only the low 8 bits count") << 4 << 1 << (0x100 | RAWKEY_DOWN) << 2 << true;
    }
    void navigate()
    {
        QFETCH(int, entries);
        QFETCH(int, start);
        QFETCH(int, code);
        QFETCH(int, after);
        QFETCH(bool, moved);
        fillList(entries);
        BilderListe& list = gb_GUI.liste();
        // A failed QVERIFY in fillList() leaves only that helper, so the size is checked before
        // start is used as an index.
        QCOMPARE(int(list.size()), entries);
        gb_GUI.setHighlighted(start < 0 ? nullptr : list.at(start), true);
        QCOMPARE(gb_GUI.getHighlighted(), start < 0 ? nullptr : list.at(start));
        const std::vector<bool> ticksBefore = ticks();

        gb_Debug = 1;
        testsupport::RequesterRecorder rec;
        // Capturing starts just before the key is handled and is read right after it, so the trace
        // belongs to this one move.
        StdoutCapture out(dir.path().toStdString() + "/stdout");
        gb_GUI.ListeNavi(static_cast<unsigned long>(code));
        const std::string traced = out.text();

        QCOMPARE(gb_GUI.getHighlighted(), after < 0 ? nullptr : list.at(after));
        QVERIFY(ticks() == ticksBefore);
        QVERIFY(rec.seen.empty());
        if (moved) {
            QVERIFY(gb_Viewer.getWin());
            QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()),
                     QString("Vorschau: ") + list.at(after)->column(COL_NAME));
            QVERIFY(traced.find(kHint) == std::string::npos);
        } else {
            // This holds only because cleanup() closed the preview of the row before and setting
            // the start highlight opens none.
            QVERIFY(!gb_Viewer.getWin()); // the preview is not touched
            QVERIFY2(traced.find(kHint) != std::string::npos, traced.c_str());
        }
    }

    // Moving onto files without a preview (a video, a broken picture) raises no requester: the
    // preview shows the stand-in with the reason; a click on the row still explains it, once.
    void noRequesterWhileMoving()
    {
        gb_GUI.detachList();
        gb_GUI.FreigebenListe();
        QVERIFY(testsupport::writeFile(dir.path().toStdString() + "/MVI_0001.MP4", std::string(64, 'v')));
        QVERIFY(testsupport::writeFile(dir.path().toStdString() + "/MVI_0002.MOV", std::string(64, 'v')));
        for (const char* name : {"MVI_0001.MP4", "MVI_0002.MOV"})
            gb_GUI.CreateEntry("2026-04-19", name, "", "64", "2026-04-19");
        gb_GUI.attachList(true);
        // From no highlight, up goes to entry 0 and down to entry 1, which is why MVI_0002.MOV is
        // expected in the title.
        gb_GUI.setHighlighted(nullptr, true);
        testsupport::RequesterRecorder rec;
        gb_GUI.ListeNavi(RAWKEY_UP);
        gb_GUI.ListeNavi(RAWKEY_DOWN);
        // Outlasts the double-click interval by 100 ms and then lets the window handle its
        // messages, so a requester that is merely delayed would be caught as well.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        gb_GUI.HandleWinMsg(1);
        QVERIFY(rec.seen.empty());
        auto* shown = static_cast<PreviewWindow*>(gb_Viewer.getWin());
        QVERIFY(shown && shown->showsStandIn());
        QCOMPARE(shown->standInReason(), QString::fromUtf8(tx(STR_TX_NotAPicture)));
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), QString("Vorschau: MVI_0002.MOV"));

        gb_GUI.clickPreview(gb_GUI.getHighlighted());
        // QTRY_VERIFY evaluates its expression again on each try; the comma operator makes each
        // try handle messages before it looks for the requester.
        QTRY_VERIFY((gb_GUI.HandleWinMsg(1), !rec.seen.empty()));
        // A second wait of the same length gives a repeated requester time to show up before the
        // count is compared with 1.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(rec.seen.size(), size_t(1));
        QVERIFY(rec.seen[0].body.find(tx(STR_TX_NotAPicture)) != std::string::npos);
    }

    // Without the debug switch the ends are silent.
    void hintOnlyWhenDebugging()
    {
        fillList(2);
        gb_GUI.setHighlighted(gb_GUI.liste().first(), true);
        StdoutCapture out(dir.path().toStdString() + "/stdout");
        gb_GUI.ListeNavi(RAWKEY_UP);
        // The whole output must be empty, not just free of the hint.
        QCOMPARE(out.text(), std::string());
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().first());
    }

    // Paging down through the whole list and back again visits every entry once.
    void pageThroughList()
    {
        fillList(5);
        gb_GUI.setHighlighted(nullptr, false);
        gb_GUI.ListeNavi(RAWKEY_UP);
        for (size_t i = 1; i < 5; ++i) {
            gb_GUI.ListeNavi(RAWKEY_DOWN);
            QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().at(i));
        }
        gb_GUI.ListeNavi(RAWKEY_DOWN); // no wrap-around
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().last());
        // The index is signed because the loop ends when i reaches -1; an unsigned one would never
        // fall below 0.
        for (int i = 3; i >= 0; --i) {
            gb_GUI.ListeNavi(RAWKEY_UP);
            QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().at(size_t(i)));
        }
    }

    // With the main window open: moving down to the last of a long list scrolls it into
    // view, and the preview opens beside the main window.
    void scrollsAndPreviewsBesideWindow()
    {
        QWidget* main = gb_GUI.ShowWin();
        QVERIFY(main);
        main->move(0, 0);
        fillList(80);
        auto* view = main->findChild<QTreeView*>();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        BilderListe& list = gb_GUI.liste();
        gb_GUI.setHighlighted(list.at(78), false);
        // Undoes any scrolling caused by highlighting row 78, so the last row starts out of sight.
        view->scrollToTop();
        const QModelIndex last = view->model()->index(79, 1);
        // Without this precondition the visibility check after the move could pass although
        // nothing had scrolled.
        QVERIFY(!view->viewport()->rect().contains(view->visualRect(last)));

        gb_GUI.ListeNavi(RAWKEY_DOWN);
        QCOMPARE(gb_GUI.getHighlighted(), list.last());
        QVERIFY(view->viewport()->rect().contains(view->visualRect(last)));

        QVERIFY(gb_Viewer.getWin());
        const QRect frame = main->frameGeometry();
        const QRect area = main->screen()->availableGeometry();
        // The preview belongs 2 pixels right of the main window's frame, at the same height. If it
        // would stick out, it is pushed left to the screen edge; QRect::right() is the last column
        // inside, hence the + 1 below. With right() at 1919 and a preview 330 wide, x is at most
        // 1590: a frame 1000 wide at x = 0 gives 1002, one 1800 wide gives 1590.
        const QPoint beside(frame.x() + frame.width() + 2, frame.y());
        const int outerWidth = gb_Viewer.getWin()->frameGeometry().width();
        QCOMPARE(gb_Viewer.getWin()->pos(),
                 QPoint(std::min(beside.x(), area.right() + 1 - outerWidth), beside.y()));
        gb_GUI.CloseWin(true); // iconifying closes the preview
        QVERIFY(!gb_Viewer.getWin());
    }
};

QTEST_MAIN(TestNavigation)
#include "test_navigation.moc"
