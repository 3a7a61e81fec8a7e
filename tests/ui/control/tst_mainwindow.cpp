// The main window without its loop: menus, gadgets, placement, iconify and the dispatch.
#include <climits>
#include <cstdio>

#include <QAction>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QDir>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include "core/frame/catalog.h"
#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "ui/window/drawerfield.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/window/guitestutil.h"
#include "ui/piclist/piclistmodel.h"
#include "thumbs/thumbnailloader.h"
#include "ui/prefs/myPrefs.h"
#include "core/prefs/viewprefs.h"
#include "support/faultinjector.h"
#include "support/jpegmaker.h"
#include "support/testsupport.h"
#include "testconfig.h"
#include "ui/viewer/myViewer.h"

using guitest::resetPrefs;

namespace {

// One menu reduced to plain texts. With separators as empty strings a whole menu compares in one
// step, including the places of its separators.
struct MenuRow {
    QString title;
    QStringList items; // "" = separator
};

// Goes through the menu bar in its order. Each entry of the bar must own a menu, as title->menu()
// is used without a test. Titles keep their "&", so the checks cover the Alt keys too.
QList<MenuRow> menuRows(QMainWindow* w)
{
    QList<MenuRow> rows;
    for (QAction* title : w->menuBar()->actions()) {
        MenuRow row{title->text(), {}};
        for (QAction* a : title->menu()->actions())
            row.items << (a->isSeparator() ? QString() : a->text());
        rows << row;
    }
    return rows;
}

// The choices of the thumbnail menu in the settings menu, in their order.
QList<QAction*> thumbChoices(QMainWindow* w)
{
    // value(2) gives a null pointer when the bar has fewer than three entries, where an index
    // would fail. The function then returns an empty list. The submenu is found by its German
    // text, so this works only while no catalog is set.
    QAction* settings = w->menuBar()->actions().value(2);
    if (!settings || !settings->menu())
        return {};
    for (QAction* a : settings->menu()->actions())
        if (a->menu() && a->text() == QStringLiteral("Vorschaubilder"))
            return a->menu()->actions();
    return {};
}

// "<missing>" keeps an item that was not found apart from one without a shortcut, which gives an
// empty string. PortableText makes the result the same on every platform and in every language.
QString shortcutOf(QMainWindow* w, const QString& label)
{
    QAction* a = guitest::findAction(w, label);
    return a ? a->shortcut().toString(QKeySequence::PortableText) : QStringLiteral("<missing>");
}

// Detaches the list, adds the entries and attaches it again, so the view meets the new rows in one
// go. Nothing is emptied here: opening the window or FreigebenListe does that. All entries get the
// same date, and the target names are made from it.
void fillList(myGUI& gui, const QStringList& names)
{
    gui.detachList();
    for (const QString& n : names)
        gui.CreateEntry("2026-01-01", n.toUtf8().constData(), "", "1", "2026-01-01");
    gui.attachList(true);
}

// A viewer script in the camera folder that notes each file it is started for; installed as
// the program's viewer for the life of the object.
struct RecordingViewer {
    // The script appends to this file, so its existence proves a start and its lines tell for
    // which pictures.
    QString marker;
    bool ready = false;

    explicit RecordingViewer(const QTemporaryDir& dir) : marker(dir.filePath("launched.txt"))
    {
        const QString script = dir.filePath("viewer.sh");
        // True only when the script was written and made executable. A constructor cannot use
        // QVERIFY, so the tests check this member right after building the object.
        ready = testsupport::writeFile(script.toStdString(),
                                       "#!/bin/sh\necho \"$1\" >> '" + marker.toStdString() + "'\n") &&
                QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        qputenv("BILDFUCHS_VIEWER", script.toUtf8());
    }
    // The variable belongs to the whole process and would otherwise send the viewer starts of
    // later tests to a script whose directory is gone. For the same reason the object cannot be
    // copied: the copy's end would take the variable away early.
    ~RecordingViewer() { qunsetenv("BILDFUCHS_VIEWER"); }
    RecordingViewer(const RecordingViewer&) = delete;
    RecordingViewer& operator=(const RecordingViewer&) = delete;

    bool launched() const { return QFile::exists(marker); }
    // Looks for the name anywhere in the noted arguments, so the folder in front of it does not
    // matter.
    bool launchedFor(const char* name) const
    {
        return testsupport::readFile(marker.toStdString()).find(name) != std::string::npos;
    }
};

} // namespace

// Each test gets a newly built window from init and loses it in cleanup. Instead of running the
// loop, the tests post inputs or send real key and mouse events and then call HandleWinMsg
// themselves; between the two, a menu choice that goes through the dispatch has no effect yet.
class TestMainWindow : public QObject {
    Q_OBJECT

    testsupport::RequesterRecorder rec_; // no requester may wait for a user here

private slots:
    // The order matters: texts and settings are taken while the window is built, so the catalog
    // pointer and the preferences are reset before CreateAllWinObjects.
    void init()
    {
        gb_Catalog = nullptr;
        rec_.seen.clear();
        resetPrefs();
        QVERIFY(gb_GUI.CreateAllWinObjects());
    }
    // Closes before destroying, and drops the catalog pointer because some tests point it at a
    // catalog on their own stack.
    void cleanup()
    {
        gb_GUI.CloseWin(true);
        gb_GUI.DestroyAllWinObjects();
        gb_Catalog = nullptr;
    }

    void buildsTheWindow()
    {
        MainWindow* w = gb_GUI.getWinObj();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Bildfuchs"));
        QVERIFY(!gb_GUI.getWin()); // built, not open
        const QList<MenuRow> rows = menuRows(w);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].title, QStringLiteral("&Projekt")); // Alt+P opens it
        // The empty strings are the separators, as menuRows delivers them.
        QCOMPARE(rows[0].items, QStringList({"Übertragung starten", "", "Über ...", "", "Beenden"}));
        QCOMPARE(rows[1].title, QStringLiteral("&Bearbeiten"));
        QCOMPARE(rows[1].items, QStringList({"Alles auswählen", "Nichts auswählen", "Auswahl tauschen", "",
                                             "Gestern auswählen", "Heute auswählen", "Neue auswählen"}));
        QCOMPARE(rows[2].title, QStringLiteral("&Einstellungen"));
        QCOMPARE(rows[2].items, QStringList({"Hinweise anzeigen ?", "Einstellungen ...", "Vorschaubilder",
                                             "Nur den Kamera-Ordner lesen"}));
        QAction* hint = guitest::findAction(w, QStringLiteral("Hinweise anzeigen ?"));
        QVERIFY(hint->isCheckable());
        QVERIFY(hint->isChecked());

        // gadgets, their labels and the list columns
        auto* list = w->findChild<QTreeView*>();
        QVERIFY(list);
        QStringList titles;
        // Seven columns in all; the last has no title and is the one the width tests leave out as
        // COL_EMPTY.
        for (int c = 0; c < list->model()->columnCount(); ++c)
            titles << list->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({"X", "Datum", "Dateiname", "Bildgröße", "Zielname", "Dateigröße", ""}));
        QVERIFY(!list->rootIsDecorated());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(w->findChildren<DrawerField*>().size(), 2);
        // The search takes the first push button it meets. Checking its text here matters for
        // cursorKeys and gadgetHelp too, which fetch their button the same way.
        auto* copy = w->findChild<QPushButton*>();
        QCOMPARE(copy->text(), QStringLiteral("Übertragung &starten"));
        QCOMPARE(w->findChild<QCheckBox*>()->text(), QStringLiteral("Bilder nach der Übertragung löschen"));
        QStringList boxes;
        for (QGroupBox* g : w->findChildren<QGroupBox*>())
            boxes << g->title();
        QCOMPARE(boxes, QStringList({"Einstellungen", "Bilder Liste"}));
        QStringList labels;
        for (QLabel* l : w->findChildren<QLabel*>())
            labels << l->text();
        for (const char* want :
             {"Kamera Pfad:", "Download Pfad:", "Präfix ersetzen mit:", "Offset für Bildnummer:"})
            QVERIFY2(labels.contains(QString::fromUtf8(want)), want);
    }

    // An empty shortcut in a row means that the item must have none, which shortcutOf tells apart
    // from an item that does not exist.
    void menuShortcuts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("copy") << "Übertragung starten"
                              << "Ctrl+S";
        QTest::newRow("about") << "Über ..."
                               << "Ctrl+?";
        QTest::newRow("quit") << "Beenden"
                              << "Ctrl+Q";
        QTest::newRow("all") << "Alles auswählen"
                             << "Ctrl+A";
        QTest::newRow("none") << "Nichts auswählen"
                              << "Ctrl+N";
        QTest::newRow("swap") << "Auswahl tauschen"
                              << "Ctrl+D";
        QTest::newRow("yesterday") << "Gestern auswählen"
                                   << "";
        QTest::newRow("today") << "Heute auswählen"
                               << "";
        QTest::newRow("new") << "Neue auswählen"
                             << "";
        QTest::newRow("hints") << "Hinweise anzeigen ?"
                               << "";
        QTest::newRow("settings") << "Einstellungen ..."
                                  << "Ctrl+E";
    }
    void menuShortcuts()
    {
        QFETCH(QString, label);
        QFETCH(QString, shortcut);
        QCOMPARE(shortcutOf(gb_GUI.getWinObj(), label), shortcut);
    }

    // A translated key " " removes an edit-menu shortcut; a project-menu item keeps its key.
    void catalogBlankKey()
    {
        // A finished window keeps its texts, so it is destroyed before the catalog is set and then
        // built again.
        gb_GUI.DestroyAllWinObjects();
        Catalog catalog;
        // Each line consists of a number, a blank, the key, the two characters \0 and the text. So
        // 1033 gets the key P, while 1026 and 1022 have a blank as their key.
        catalog.loadText("1026  \\0Select all\n1022  \\0Start transfer\n1033 P\\0Settings ...\n");
        gb_Catalog = &catalog;
        QVERIFY(gb_GUI.CreateAllWinObjects());
        MainWindow* w = gb_GUI.getWinObj();
        QCOMPARE(shortcutOf(w, QStringLiteral("Select all")), QString());
        // The same blank key as above, but in the project menu it is taken as the space bar and
        // not as "no shortcut".
        QCOMPARE(shortcutOf(w, QStringLiteral("Start transfer")), QStringLiteral("Ctrl+Space"));
        QCOMPARE(shortcutOf(w, QStringLiteral("Settings ...")), QStringLiteral("Ctrl+P"));
        // Not in the small catalog, so the item keeps its built-in text and key.
        QCOMPARE(shortcutOf(w, QStringLiteral("Nichts auswählen")), QStringLiteral("Ctrl+N"));
        // The window goes first, then the pointer, and only at the end of the function the catalog
        // itself.
        gb_GUI.DestroyAllWinObjects();
        gb_Catalog = nullptr;
    }

    void setupShowsSettings_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("shown");
        // An offset of 0 changes no number and is shown as an empty field rather than as "0".
        QTest::newRow("zero is empty") << 0 << "";
        QTest::newRow("negative") << -12 << "-12";
        QTest::newRow("positive") << 9999 << "9999";
    }
    void setupShowsSettings()
    {
        QFETCH(int, offset);
        QFETCH(QString, shown);
        PrefsData& d = resetPrefs();
        guitest::setText(d.campath, sizeof d.campath, "CAM:DCIM");
        guitest::setText(d.downloadpath, sizeof d.downloadpath, "/tmp/bilder");
        guitest::setText(d.prefix, sizeof d.prefix, "ABC");
        d.offset = offset;
        d.delpic = 1;
        gb_GUI.SetupGUI(false);
        MainWindow* w = gb_GUI.getWinObj();
        // The fields have no names to search for. Prefix and offset are recognized by their limit
        // of six characters, with the prefix coming first; a new field with that limit or another
        // order would break this search.
        QList<QLineEdit*> shortFields;
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            if (e->maxLength() == 6)
                shortFields << e;
        QCOMPARE(shortFields.size(), 2);
        QCOMPARE(shortFields[0]->text(), QStringLiteral("ABC"));
        QCOMPARE(shortFields[1]->text(), shown);
        // The main window only shows the offset. It is changed in the settings dialog, as
        // targetNamesFollowTheSettings does.
        QVERIFY(shortFields[1]->isReadOnly());
        QCOMPARE(gb_GUI.getCamDrawer(), std::string("CAM:DCIM"));
        QCOMPARE(gb_GUI.getDownloadDrawer(), std::string("/tmp/bilder"));
        QVERIFY(gb_GUI.getDelpic());
    }

    void setupTrace()
    {
        PrefsData& d = resetPrefs();
        guitest::setText(d.campath, sizeof d.campath, "CAM:DCIM");
        guitest::setText(d.downloadpath, sizeof d.downloadpath, "Work:Bilder");
        guitest::setText(d.prefix, sizeof d.prefix, "XYZ");
        d.offset = -5;
        gb_Debug = 1;
        guitest::StdoutCapture capture;
        gb_GUI.SetupGUI(false);
        const std::string out = capture.stop();
        // Switched off before the check: a failing check leaves the function at once, and cleanup
        // does not reset the tracing.
        gb_Debug = 0;
        QVERIFY2(out.find("SETUP <CAM:DCIM> <Work:Bilder> <XYZ> <-5> <0>\n") != std::string::npos,
                 out.c_str());
    }

    // The box holds left, top, width and height, with -1 for a value that was not stored. The last
    // column names the branch of the test that judges the result.
    void placement_data()
    {
        QTest::addColumn<int>("winpos");
        QTest::addColumn<QList<int>>("box");
        QTest::addColumn<QString>("expect");
        QTest::newRow("saved, never stored") << int(WINPOS_save) << QList<int>{-1, -1, -1, -1} << "unchanged";
        QTest::newRow("saved, left and top") << int(WINPOS_save) << QList<int>{40, 30, -1, -1} << "pos";
        QTest::newRow("saved, whole box") << int(WINPOS_save) << QList<int>{50, 20, 600, 420} << "box";
        QTest::newRow("saved, far too large")
            << int(WINPOS_save) << QList<int>{0, 0, INT_MAX, INT_MAX} << "fitted";
        // With a left edge at 30000 the window would open outside the screen. It has to be moved
        // until its whole frame is visible.
        QTest::newRow("saved, off the right")
            << int(WINPOS_save) << QList<int>{30000, 20, 400, 300} << "fitted";
        // This row and the next carry a complete box on purpose, to show that it is ignored when
        // the position comes from another rule.
        QTest::newRow("left-top") << int(WINPOS_lefttop) << QList<int>{300, 300, 700, 500} << "lefttop";
        QTest::newRow("centred") << int(WINPOS_center) << QList<int>{300, 300, 700, 500} << "center";
    }
    void placement()
    {
        QFETCH(int, winpos);
        QFETCH(QList<int>, box);
        QFETCH(QString, expect);
        MainWindow* w = gb_GUI.getWinObj();
        // Gives the window a known size and place that none of the rows asks for. Where a row
        // expects a value to be kept, it is compared with this one.
        w->resize(560, 460);
        w->move(111, 77);
        const QRect before(w->pos(), w->size());
        PrefsData& d = resetPrefs();
        d.winpos = winpos;
        d.boxLeft = box[0];
        d.boxTop = box[1];
        d.boxWidth = box[2];
        d.boxHeight = box[3];
        gb_GUI.SetupGUI(true);
        // The part of the screen left over by panels and the like, which is what the window has to
        // fit into.
        const QRect area = w->screen()->availableGeometry();
        if (expect == "unchanged") {
            QCOMPARE(QRect(w->pos(), w->size()), before);
        } else if (expect == "pos") {
            QCOMPARE(w->pos(), QPoint(40, 30));
            QCOMPARE(w->size(), before.size());
        } else if (expect == "box") {
            QCOMPARE(w->pos(), QPoint(50, 20));
            QCOMPARE(w->size(), QSize(600, 420));
        } else if (expect == "fitted") {
            // on the screen, and no larger than it
            QVERIFY(area.contains(w->frameGeometry()));
            QVERIFY(w->width() <= area.width() && w->height() <= area.height());
        } else if (expect == "lefttop") {
            QCOMPARE(w->pos(), area.topLeft());
            QCOMPARE(w->size(), before.size()); // the saved box is not used
        } else {
            // Halving both sides lets a rounding of one pixel pass where it falls within a pair:
            // 640 and 641 both give 320.
            QCOMPARE(w->frameGeometry().center().x() / 2, area.center().x() / 2);
            QCOMPARE(w->frameGeometry().center().y() / 2, area.center().y() / 2);
        }
        // opening keeps the placement
        QVERIFY(gb_GUI.ShowWin());
        // Checked again after the opening, as showing a window can make the window system place it
        // anew. The left edge is enough here: 40 for the position alone, 50 for the whole box.
        if (expect == "pos" || expect == "box")
            QCOMPARE(w->pos().x(), expect == "pos" ? 40 : 50);
    }

    // Opening empties the list, iconifying keeps it and closes the preview.
    void iconifyAndOpen()
    {
        // A real picture in a real folder, so that the preview has something to load and opens its
        // window.
        QTemporaryDir cam;
        QVERIFY(
            testsupport::writeFile(cam.filePath("IMG_0001.JPG").toStdString(), piclisttest::sampleJpeg()));
        gb_GUI.setCamDrawer(cam.path().toStdString());
        QVERIFY(gb_GUI.ShowWin());
        fillList(gb_GUI, {"IMG_0001.JPG", "IMG_0002.JPG"});
        gb_GUI.doBildPreview(gb_GUI.liste().first());
        QVERIFY(gb_Viewer.getWin());

        gb_GUI.CloseWin(true);
        QVERIFY(!gb_GUI.getWin());
        // Either state counts as iconified, as the platform decides which one the window takes.
        QVERIFY(gb_GUI.getWinObj()->isMinimized() || !gb_GUI.getWinObj()->isVisible());
        QVERIFY(!gb_Viewer.getWin());
        // The entries outlive the closing; only the next ShowWin empties the list.
        QCOMPARE(gb_GUI.liste().size(), size_t(2));

        QVERIFY(gb_GUI.ShowWin());
        QCOMPARE(gb_GUI.getWin(), static_cast<QWidget*>(gb_GUI.getWinObj()));
        QVERIFY(!gb_GUI.getWinObj()->isMinimized());
        QCOMPARE(gb_GUI.liste().size(), size_t(0));
        QVERIFY(!gb_Viewer.getWin()); // stays closed until the next click
        // The model is asked as well as the list, since the view draws what the model reports.
        QCOMPARE(gb_GUI.model()->rowCount(), 0);
    }

    // The gauge shows its text as it is, and an empty bar while there is nothing to count.
    void gauge()
    {
        auto* bar = gb_GUI.getWinObj()->findChild<QProgressBar*>();
        gb_GUI.setGauge(2, 3, "2 von 3 kopiert");
        QCOMPARE(bar->maximum(), 3);
        QCOMPARE(bar->value(), 2);
        QCOMPARE(bar->text(), QStringLiteral("2 von 3 kopiert"));
        QCOMPARE(QString::fromUtf8(gb_GUI.getGaugeText()), QStringLiteral("2 von 3 kopiert"));
        gb_GUI.setGauge(0, 0, "");
        // Qt shows a moving busy bar when minimum and maximum are both 0. For nothing to count,
        // the range therefore has to stay larger than zero with the value at its start.
        QVERIFY(bar->maximum() > bar->minimum()); // not the busy animation
        QCOMPARE(bar->value(), bar->minimum());
        QVERIFY(bar->isTextVisible());
        // In Qt's format text "%p" stands for the percentage. Taken as a format, "50%p" at 1 of 2
        // would read "5050".
        gb_GUI.setGauge(1, 2, "50%p");
        // The text on the bar may contain a zero-width space that keeps the sign and the letter
        // apart. It cannot be seen, so it is removed before the comparison.
        QCOMPARE(bar->text().remove(QChar(0x200B)), QStringLiteral("50%p")); // not a percentage
    }

    // A long command's gauge: its state follows every call, its paint waits for the interval,
    // and paintGauge paints what waits.
    void followGauge()
    {
        auto* bar = gb_GUI.getWinObj()->findChild<QProgressBar*>();
        gb_GUI.setGauge(0, 0, "");
        // Measures how long ago setGauge painted. On a slow machine the interval may be over
        // before the check of the unpainted bar; that check is then left out instead of failing by
        // chance.
        QElapsedTimer clock;
        clock.start();
        gb_GUI.followGauge(0, 0, "50");
        gb_GUI.followGauge(0, 0, "100");
        // The state is already the second one although the bar shows neither: what waits is always
        // the latest text, and "50" is never painted.
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string("100"));
        // Within the interval after the paint of setGauge nothing is painted.
        if (clock.elapsed() < GAUGE_PAINT_MS.count() / 2)
            QCOMPARE(bar->text(), QString());
        gb_GUI.paintGauge();
        QCOMPARE(bar->text(), QStringLiteral("100"));
        // Once the interval has passed the next state is painted at once.
        QTest::qWait(int(GAUGE_PAINT_MS.count()) + 20);
        gb_GUI.followGauge(0, 0, "150");
        QCOMPARE(bar->text(), QStringLiteral("150"));
        // Nothing waits now; a direct setting wins over an older state.
        gb_GUI.followGauge(0, 0, "200");
        gb_GUI.setGauge(0, 0, "");
        gb_GUI.paintGauge();
        QCOMPARE(bar->text(), QString());
    }

    // The calls are counted. After two times true and one false, one is still open and the busy
    // cursor stays; the second false brings the arrow back, and a further one finds nothing open.
    void busyNests()
    {
        MainWindow* w = gb_GUI.getWinObj();
        gb_GUI.setBusy(true);
        gb_GUI.setBusy(true);
        gb_GUI.setBusy(false);
        QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
        gb_GUI.setBusy(false);
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        gb_GUI.setBusy(false); // unbalanced: harmless
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    }

    // All pending input is handled; a close among it ends the loop after the rest.
    void pendingInputAllHandled()
    {
        QVERIFY(gb_GUI.ShowWin());
        fillList(gb_GUI, {"IMG_0001.JPG", "IMG_0002.JPG", "MVI_0003.MOV"});
        // The order of the four inputs is the point of the test. "Select all" ticks the three
        // rows, and the swap behind the close unticks them again. If the close ended the handling
        // at once, the rows would still be ticked.
        gb_GUI.postInput({WinInput::Menu, MENU_EDIT, ITEM_ALL});  // select all
        gb_GUI.postInput({WinInput::CloseGadget});                // quit ...
        gb_GUI.postInput({WinInput::Menu, MENU_EDIT, ITEM_SWAP}); // ... after swapping
        gb_GUI.postInput({WinInput::VanillaKey, 0, 9});           // TAB does nothing
        // 0 tells the loop to end and 1 to go on. The argument and the way of calling are the same
        // in both halves of the test.
        QCOMPARE(int(gb_GUI.HandleWinMsg(1)), 0);
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            QVERIFY(!gb_GUI.liste().at(i)->checked);

        gb_GUI.postInput({WinInput::Menu, MENU_EDIT, ITEM_ALL});
        gb_GUI.postInput({WinInput::VanillaKey, 0, 9});
        // Without a close among the inputs the result is 1, and the ticks of "select all" stay.
        QCOMPARE(int(gb_GUI.HandleWinMsg(1)), 1);
        QVERIFY(gb_GUI.liste().at(0)->checked);
        QVERIFY(gb_GUI.liste().at(2)->checked); // the video too
    }

    // Right after opening, the menu shortcuts reach the menus: no line field keeps Ctrl+A.
    void shortcutsAfterOpening()
    {
        QVERIFY(gb_GUI.ShowWin());
        fillList(gb_GUI, {"IMG_0001.JPG", "IMG_0002.JPG", "MVI_0003.MOV"});
        QWidget* w = gb_GUI.getWinObj();
        // Qt delivers shortcuts only in the active window, so the test waits until the window has
        // become active before it sends a key.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // A line field would take Ctrl+A for itself and select its own text; the menu would not
        // get the key.
        QVERIFY(!qobject_cast<QLineEdit*>(focus));
        // Sent to the widget that has the focus, as a real key would be. The shortcut only puts
        // the menu choice into the queue; HandleWinMsg carries it out.
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        gb_GUI.HandleWinMsg(1);
        QVERIFY(gb_GUI.liste().at(0)->checked);
        QVERIFY(gb_GUI.liste().at(1)->checked);
        QVERIFY(gb_GUI.liste().at(2)->checked);
        QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
        gb_GUI.HandleWinMsg(1);
        QVERIFY(!gb_GUI.liste().at(0)->checked);
    }

    // Cursor keys anywhere in the window move the highlight the program's way, once.
    void cursorKeys()
    {
        QVERIFY(gb_GUI.ShowWin());
        fillList(gb_GUI, {"A.TXT", "B.TXT", "C.TXT"});
        auto* list = gb_GUI.getWinObj()->findChild<QTreeView*>();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().last()); // down with none: the last
        // From the last row, one step up must end on the middle one. If view and window both
        // handled the key, the highlight would land on the first row.
        QTest::keyClick(list, Qt::Key_Up);
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().at(1));
        // Sent to a button and not to the list: the key has to move the highlight from wherever
        // the focus is.
        QTest::keyClick(gb_GUI.getWinObj()->findChild<QPushButton*>(), Qt::Key_Up);
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().first());
        // Moving the highlight must leave the ticks alone.
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            QVERIFY(!gb_GUI.liste().at(i)->checked);
    }

    // A click previews the highlighted row; a double click without one starts nothing.
    void listClicks()
    {
        QTemporaryDir cam;
        QVERIFY(
            testsupport::writeFile(cam.filePath("IMG_0001.JPG").toStdString(), piclisttest::sampleJpeg()));
        // Installed before the first event, so that no start can reach another viewer on the
        // machine running the test.
        RecordingViewer viewer(cam);
        QVERIFY(viewer.ready);
        gb_GUI.setCamDrawer(cam.path().toStdString());
        QVERIFY(gb_GUI.ShowWin());
        fillList(gb_GUI, {"IMG_0001.JPG"});

        // Posted directly, because a real double click would highlight the row with its first
        // press and could not show the case without a highlight.
        gb_GUI.postInput({WinInput::GadgetUp, GAD_LISTE, LISTEVENT_DOUBLECLICK});
        gb_GUI.HandleWinMsg(1);
        // The viewer would be a separate process, so it gets some time to leave its mark before
        // its absence counts.
        QTest::qWait(300);
        QVERIFY(!viewer.launched());

        auto* list = gb_GUI.getWinObj()->findChild<QTreeView*>();
        // The cell of the name is clicked and not the tick column, whose clicks would change the
        // tick.
        const QRect cell = list->visualRect(list->model()->index(0, COL_NAME));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().first());
        QVERIFY(gb_Viewer.getWin());
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), QStringLiteral("Vorschau: IMG_0001.JPG"));

        gb_GUI.postInput({WinInput::GadgetUp, GAD_LISTE, LISTEVENT_DOUBLECLICK, COL_NAME});
        gb_GUI.HandleWinMsg(1);
        // Polled, since the script runs in a process of its own and writes its mark some time
        // after the start.
        QTRY_VERIFY(viewer.launched());
        QVERIFY(viewer.launchedFor("IMG_0001.JPG"));
    }

    // A double click starts the viewer also when the first click's preview fails: its
    // requester comes once a double click could have followed, not between the clicks.
    void doubleClickAfterPreviewError()
    {
        QTemporaryDir cam;
        // The name promises a picture, the contents are plain text, so loading the preview must
        // fail.
        QVERIFY(testsupport::writeFile(cam.filePath("BAD.JPG").toStdString(), "no picture"));
        RecordingViewer viewer(cam);
        QVERIFY(viewer.ready);
        gb_GUI.setCamDrawer(cam.path().toStdString());
        QVERIFY(gb_GUI.ShowWin());
        fillList(gb_GUI, {"BAD.JPG"});
        rec_.seen.clear();

        auto* list = gb_GUI.getWinObj()->findChild<QTreeView*>();
        const QPoint at = list->visualRect(list->model()->index(0, COL_NAME)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        gb_GUI.HandleWinMsg(1);
        // The error is already known here but must be held back. A requester between the two
        // clicks would receive the second press, and the double click would be lost.
        QVERIFY(rec_.seen.empty()); // no box yet that could take the second press
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        gb_GUI.HandleWinMsg(1);
        QTRY_VERIFY(viewer.launched());
        QVERIFY(viewer.launchedFor("BAD.JPG"));

        // the preview's requester still comes, once
        const QString notAPicture = QString::fromUtf8(tx(STR_TX_NotAPicture));
        // The comma expression handles the pending input first and then looks at the recorder,
        // each time QTRY_VERIFY asks. Without this call nobody would run the dispatch that brings
        // the delayed requester.
        QTRY_VERIFY((gb_GUI.HandleWinMsg(1), !rec_.seen.empty()));
        // Waits a whole double-click interval and 100 ms more. A second requester for the same
        // error would have come by then, so the count of one is meaningful.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(rec_.seen.size(), size_t(1));
        QVERIFY(QString::fromStdString(rec_.seen.front().body).contains(notAPicture));
    }

    // The check-mark item switches the gadget help of the main window.
    void gadgetHelp()
    {
        QVERIFY(gb_GUI.ShowWin());
        auto* button = gb_GUI.getWinObj()->findChild<QPushButton*>();
        // A text of its own, so that the tooltip has something to show whatever help the window
        // gives the button.
        button->setToolTip(QStringLiteral("hilfe"));
        QAction* hint = guitest::findAction(gb_GUI.getWinObj(), QStringLiteral("Hinweise anzeigen ?"));
        // The item starts checked, so the first trigger switches the help off and the second one
        // switches it on again.
        hint->trigger();
        gb_GUI.HandleWinMsg(1);
        QVERIFY(!gb_GUI.helpEnabled());
        // A help event made by hand at a point inside the button. It spares the test the waiting
        // time of a resting mouse and any dependence on where the pointer stands.
        QHelpEvent off(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &off);
        QVERIFY(!QToolTip::isVisible());
        hint->trigger();
        gb_GUI.HandleWinMsg(1);
        QVERIFY(gb_GUI.helpEnabled());
        QHelpEvent on(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &on);
        QTRY_VERIFY(QToolTip::isVisible());
        // A tooltip left standing could be taken for a new one by a later check.
        QToolTip::hideText();
    }

    // An accepted settings dialog that changes prefix or offset makes every listed target
    // name again; the list shows the new names.
    void targetNamesFollowTheSettings_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // An empty prefix keeps the camera's own "IMG", as the offset row shows. A new one
        // replaces the letters before the number and leaves the number as it is.
        QTest::newRow("new prefix") << "ABC" << 0 << "2026-01-01/ABC_0001.JPG"
                                    << "2026-01-01/ABC_0042.JPG";
        // The offset is added to the number, which is filled up to four digits again: 1 + 100
        // gives 0101 and 42 + 100 gives 0142.
        QTest::newRow("new offset") << "" << 100 << "2026-01-01/IMG_0101.JPG"
                                    << "2026-01-01/IMG_0142.JPG";
        // A negative offset may lead down to zero: 1 - 1 gives 0000, 42 - 1 gives 0041.
        QTest::newRow("both") << "XYZ" << -1 << "2026-01-01/XYZ_0000.JPG"
                              << "2026-01-01/XYZ_0041.JPG";
        QTest::newRow("unchanged") << "" << 0 << "2026-01-01/IMG_0001.JPG"
                                   << "2026-01-01/IMG_0042.JPG";
    }
    void targetNamesFollowTheSettings()
    {
        QFETCH(QString, prefix);
        QFETCH(int, offset);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path()); // the accepted dialog writes the settings file here
        PrefsData& d = resetPrefs();
        std::snprintf(d.campath, sizeof d.campath, "%s", "CAM:DCIM");
        std::snprintf(d.downloadpath, sizeof d.downloadpath, "%s", cwd.path().toUtf8().constData());
        QVERIFY(gb_GUI.ShowWin());
        fillList(gb_GUI, {"IMG_0001.JPG", "IMG_0042.JPG"});
        QCOMPARE(QString::fromStdString(gb_GUI.liste().first()->text[COL_DEST]),
                 QString("2026-01-01/IMG_0001.JPG"));
        // doPrefs does not return before the dialog is answered. The timer is therefore set
        // beforehand and fires inside the dialog's own wait, where it fills in both fields and
        // accepts.
        QTimer::singleShot(0, [&] {
            gb_Prefs.prefixField()->setText(prefix);
            gb_Prefs.offsetField()->setValue(offset);
            gb_Prefs.useButton()->click();
        });
        QVERIFY(gb_GUI.doPrefs());
        // Back to the old directory before the comparisons, each of which may leave the function
        // early.
        QDir::setCurrent(old);
        QCOMPARE(QString::fromStdString(gb_GUI.liste().at(0)->text[COL_DEST]), first);
        QCOMPARE(QString::fromStdString(gb_GUI.liste().at(1)->text[COL_DEST]), second);
        // The entries hold the new names already; asking the model shows that the view gets them
        // too.
        PicListModel* model = gb_GUI.model();
        QCOMPARE(model->data(model->index(0, COL_DEST), Qt::DisplayRole).toString(), first);
        QCOMPARE(model->data(model->index(1, COL_DEST), Qt::DisplayRole).toString(), second);
        // the dialog's widgets go while the application object exists
        gb_Prefs.DestroyAllWinObjects();
    }

    // The menus open with F10 and with Alt and their title's first letter; Return on the
    // highlighted row starts the viewer like a double click.
    void keyboard()
    {
        QVERIFY(gb_GUI.ShowWin());
        MainWindow* w = gb_GUI.getWinObj();
        QMenuBar* bar = w->menuBar();
        QCOMPARE(bar->actions().at(0)->text(), QString("&Projekt"));
        QCOMPARE(bar->actions().at(1)->text(), QString("&Bearbeiten"));
        QCOMPARE(bar->actions().at(2)->text(), QString("&Einstellungen"));
        auto* list = w->findChild<QTreeView*>();
        list->setFocus();
        // F10 opens the first menu, whatever it is called.
        QTest::keyClick(list, Qt::Key_F10);
        QTRY_VERIFY(bar->activeAction() == bar->actions().at(0));
        // The menu opened by F10 must be gone before Alt+B is tried, or the popup found below
        // might be the old one.
        bar->setActiveAction(nullptr);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        w->activateWindow();
        // B comes from the "&" in the title "&Bearbeiten". A different title text would need a
        // different key here.
        QTest::keyClick(w, Qt::Key_B, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget() == bar->actions().at(1)->menu());
        bar->actions().at(1)->menu()->close();

        fillList(gb_GUI, {"IMG_0001.JPG", "IMG_0002.JPG"});
        gb_GUI.setHighlighted(gb_GUI.liste().at(1), false);
        gb_Debug = 1;
        guitest::StdoutCapture capture;
        // Read from the trace and not from a started viewer, so no script is needed: the line
        // shows that Return reached the dispatch.
        QTest::keyClick(list, Qt::Key_Return);
        gb_GUI.HandleWinMsg(1);
        const std::string out = capture.stop();
        gb_Debug = 0;
        QVERIFY2(out.find("Aktion: 16 ") != std::string::npos, out.c_str());
    }

    // Space ticks and unticks the highlighted row; without one it does nothing.
    void spaceTicks()
    {
        QVERIFY(gb_GUI.ShowWin());
        auto* list = gb_GUI.getWinObj()->findChild<QTreeView*>();
        list->setFocus();
        fillList(gb_GUI, {"IMG_0001.JPG", "IMG_0002.JPG"});
        // Starts from no ticks at all, so that a tick found later can only come from the key.
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            gb_GUI.liste().at(i)->checked = false;
        // The list has the focus but no row is highlighted yet, so the key must not fall back to
        // the first row.
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!gb_GUI.liste().at(0)->checked && !gb_GUI.liste().at(1)->checked);
        // highlighted as a click on its name does it
        list->selectionModel()->setCurrentIndex(gb_GUI.model()->indexOfEntry(gb_GUI.liste().at(1), COL_NAME),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().at(1));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!gb_GUI.liste().at(0)->checked);
        QVERIFY(gb_GUI.liste().at(1)->checked);
        // Reads the check state through the model as well, since this is what the view draws; the
        // entry alone could change without it.
        const QModelIndex tick = gb_GUI.model()->indexOfEntry(gb_GUI.liste().at(1), COL_TICK);
        QCOMPARE(tick.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!gb_GUI.liste().at(1)->checked);
        QCOMPARE(gb_GUI.getHighlighted(), gb_GUI.liste().at(1)); // the highlight stays
    }

    // The folder choosers of the window start in the folder their gadget shows.
    void choosersStartAtTheirFolder_data()
    {
        QTest::addColumn<int>("gadget");
        QTest::newRow("camera") << int(GAD_CAMPATH);
        QTest::newRow("download") << int(GAD_DOWNLOADPATH);
    }
    void choosersStartAtTheirFolder()
    {
        QFETCH(int, gadget);
        QTemporaryDir cam, download;
        // Canonical paths on both sides of the comparison: the temporary folder may be reached
        // through a symbolic link, and the same place would then have two names.
        const QString camDir = QFileInfo(cam.path()).canonicalFilePath();
        const QString downloadDir = QFileInfo(download.path()).canonicalFilePath();
        PrefsData& d = resetPrefs();
        guitest::setText(d.campath, sizeof d.campath, camDir.toStdString());
        guitest::setText(d.downloadpath, sizeof d.downloadpath, downloadDir.toStdString());
        gb_GUI.SetupGUI(false);
        QVERIFY(gb_GUI.ShowWin());
        QString started;
        // The chooser blocks HandleWinMsg until it is answered, so the timer is started before. It
        // notes the folder and cancels. When no file dialog is open at that moment, started stays
        // empty and the comparison fails.
        QTimer::singleShot(50, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            started = QFileInfo(chooser->directory().absolutePath()).canonicalFilePath();
            chooser->reject();
        });
        // The gadget's number selects the chooser, as if the button beside the field had been
        // pressed.
        gb_GUI.postInput({WinInput::GadgetUp, gadget});
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(started, gadget == GAD_CAMPATH ? camDir : downloadDir);
        QCOMPARE(QString::fromStdString(gb_GUI.getDownloadDrawer()), downloadDir); // kept when cancelled
    }

    void aboutRequester()
    {
        testsupport::RequesterRecorder& rec = rec_;
        gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_ABOUT});
        gb_GUI.HandleWinMsg(1);
        QCOMPARE(rec.seen.size(), size_t(1));
        const std::string& body = rec.seen[0].body;
        // rfind with position 0 tests only the beginning, so the version line has to come first in
        // the text.
        QVERIFY2(body.rfind("Bildfuchs 1.02 (19.04.2026)\n\n", 0) == 0, body.c_str());
        QVERIFY2(body.find("https://bildfuchs.example.org") != std::string::npos, body.c_str());
        QVERIFY2(body.find("Fehlerberichte: ") != std::string::npos, body.c_str());
        QCOMPARE(rec.seen[0].buttons, std::string("_Ok"));
        // in English every word of it is translated
        Catalog en;
        // The real English catalog from the source tree, so this also notices a text that was not
        // translated there.
        QVERIFY(en.loadFile(BF_SOURCE_DIR "/catalogs/en/Bildfuchs.catalog"));
        gb_Catalog = &en;
        gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_ABOUT});
        gb_GUI.HandleWinMsg(1);
        // The catalog is a local object, so the pointer to it is cleared before any check can
        // leave the function.
        gb_Catalog = nullptr;
        QCOMPARE(rec.seen.size(), size_t(2));
        const std::string& english = rec.seen[1].body;
        QVERIFY2(english.find("Bug reports: ") != std::string::npos, english.c_str());
        // "Fehler" stands in the German text checked above. Finding it here would mean that a
        // German part was left in the English one.
        QVERIFY2(english.find("Fehler") == std::string::npos, english.c_str());
    }

    // Columns share the width by weight but never get narrower than their texts.
    void columnsFit()
    {
        QVERIFY(gb_GUI.ShowWin());
        gb_GUI.getWinObj()->resize(520, 440);
        // Changes of size reach the layout as events; they must be handled before the widths are
        // read.
        QCoreApplication::processEvents();
        auto* list = static_cast<PicListView*>(gb_GUI.getWinObj()->findChild<QTreeView*>());
        // The last column is left out, as it has no text and only takes the remaining space.
        for (int c = 0; c < COL_EMPTY; ++c)
            QVERIFY2(list->header()->sectionSize(c) >= list->minimumColumnWidth(c),
                     qPrintable(QString::number(c)));
        gb_GUI.getWinObj()->resize(1200, 500);
        QCoreApplication::processEvents();
        // With width to spare the weights decide, and the target name gets more of it than the
        // date.
        QVERIFY(list->header()->sectionSize(COL_DEST) > list->header()->sectionSize(COL_DATE));
        // the window's natural width shows every column without scrolling
        gb_GUI.getWinObj()->resize(gb_GUI.getWinObj()->sizeHint());
        QCoreApplication::processEvents();
        int sum = 0;
        for (int c = 0; c < COL_EMPTY; ++c)
            sum += list->header()->sectionSize(c);
        // Fifteen rows are more than the natural height shows, so the vertical bar appears and
        // takes away width. The columns must still fit beside it.
        fillList(gb_GUI,
                 {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "B1", "B2", "B3", "B4", "B5", "B6"});
        QCoreApplication::processEvents();
        sum = 0;
        for (int c = 0; c < COL_EMPTY; ++c)
            sum += list->header()->sectionSize(c);
        QVERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        // The smallest width of a section is added for the empty last column, which cannot shrink
        // to nothing.
        QVERIFY2(sum + list->header()->minimumSectionSize() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(sum).arg(list->viewport()->width())));
    }

    // A list that fills beyond its height gets its vertical scroll bar, and the columns narrow
    // to make room for it before anything is painted: the horizontal bar never shows, not even
    // for one paint (it would also cost a second layout and paint of the whole list).
    void noPassingHorizontalBar()
    {
        QVERIFY(gb_GUI.ShowWin());
        gb_GUI.getWinObj()->resize(gb_GUI.getWinObj()->sizeHint());
        QCoreApplication::processEvents();
        auto* list = static_cast<PicListView*>(gb_GUI.getWinObj()->findChild<QTreeView*>());
        // Makes sure that the bar appears through the filling, which is the moment the test is
        // about.
        QVERIFY(!list->verticalScrollBar()->isVisible());
        // Counts each showing and painting of the watched bar. The filter returns false, so the
        // events go on to the bar and its behaviour stays as it is.
        struct ShowCounter : QObject {
            int shown = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Show || event->type() == QEvent::Paint)
                    ++shown;
                return false;
            }
        } counter;
        list->horizontalScrollBar()->installEventFilter(&counter);
        QStringList names;
        // 200 rows are far beyond the height of the window. The arguments of arg() fill the number
        // up to four digits, so 7 becomes "IMG_0007.JPG".
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
        fillList(gb_GUI, names);
        // Gives delayed layouts and timers their turn, since a bar that showed for just one paint
        // might come only then.
        QTest::qWait(50);
        list->horizontalScrollBar()->removeEventFilter(&counter);
        QVERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(counter.shown, 0);
    }

    // A filled list is painted once: its new column widths reach the view before its rows are
    // painted, not at the view's next timer, which would paint every row a second time. (The
    // thumbnails that come later repaint their cells of the name column alone.)
    void filledListPaintedOnce()
    {
        QVERIFY(gb_GUI.ShowWin());
        gb_GUI.getWinObj()->resize(gb_GUI.getWinObj()->sizeHint());
        QCoreApplication::processEvents();
        auto* list = static_cast<PicListView*>(gb_GUI.getWinObj()->findChild<QTreeView*>());
        // Collects the area of each paint so that full paints can be told from small ones
        // afterwards. Here too the events are passed on.
        struct PaintCounter : QObject {
            QList<QRect> painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted << static_cast<QPaintEvent*>(event)->rect();
                return false;
            }
        } counter;
        // Installed on the viewport, because a scrolling view paints its rows there and not on
        // itself.
        list->viewport()->installEventFilter(&counter);
        QStringList names;
        // The names are longer than the usual ones, so that the columns have to find new widths
        // while the list is being filled.
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("IMG_%1_with_a_longer_name.JPG").arg(i, 4, 10, QChar('0'));
        fillList(gb_GUI, names);
        QTest::qWait(50);
        list->viewport()->removeEventFilter(&counter);
        QVERIFY(list->verticalScrollBar()->isVisible());
        const int nameLeft = list->header()->sectionViewportPosition(COL_NAME);
        const int nameRight = nameLeft + list->header()->sectionSize(COL_NAME);
        int rowPaints = 0;
        // Counts the paints that reach beyond the name column. With this column from 100 to 299
        // (nameLeft 100, nameRight 300), an area from 100 to 299 is a thumbnail and left out,
        // while one from 0 to 499 counts. right() is the last pixel inside the area, hence the
        // ">=".
        for (const QRect& r : counter.painted)
            rowPaints += r.left() < nameLeft || r.right() >= nameRight ? 1 : 0;
        QCOMPARE(rowPaints, 1);
    }

    // A column is as wide as its widest text wherever in a long list that text stands, and
    // an emptied list sizes its columns afresh.
    void columnsFitTheirWidestText()
    {
        // The one long row stands at place 1400 of 1500, far outside the visible part. Qt's own
        // size hint for a column looks at rows near the visible ones and would miss it, so the
        // list has to measure the texts itself.
        QVERIFY(gb_GUI.ShowWin());
        // the automatic size, taken before the long names come
        gb_GUI.getWinObj()->resize(gb_GUI.getWinObj()->sizeHint());
        QCoreApplication::processEvents();
        auto* list = static_cast<PicListView*>(gb_GUI.getWinObj()->findChild<QTreeView*>());
        const QString longName = QStringLiteral("IMG_1400_MIT_EINEM_SEHR_LANGEN_NAMEN_ÄÖÜ.JPG");
        gb_GUI.detachList();
        for (int i = 0; i < 1500; ++i) {
            const QString name =
                i == 1400 ? longName : QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
            gb_GUI.CreateEntry("2026-01-01", name.toUtf8().constData(),
                               i == 1400 ? "12000 x 9000" : "64 x 48", i == 1400 ? "123456789" : "1",
                               "2026-01-01");
        }
        gb_GUI.attachList(true);
        QCoreApplication::processEvents();
        const QFontMetrics fm = list->fontMetrics();
        // too narrow for the long name: all six columns show, the long names lose their middle
        int sum = 0;
        for (int c = 0; c < COL_EMPTY; ++c)
            sum += list->header()->sectionSize(c);
        // The six columns and the least width of the empty one must fit into the view. The message
        // lists the single widths, so a failure shows which column took too much.
        QVERIFY2(sum + list->header()->minimumSectionSize() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %3 > %2; %4 %5 %6 %7 %8 %9")
                                .arg(sum)
                                .arg(list->viewport()->width())
                                .arg(list->header()->minimumSectionSize())
                                .arg(list->header()->sectionSize(1))
                                .arg(list->header()->sectionSize(2))
                                .arg(list->header()->sectionSize(3))
                                .arg(list->header()->sectionSize(4))
                                .arg(list->header()->sectionSize(5))
                                .arg(list->header()->sectionSize(0))));
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        // Narrower than the text itself, so the name is really being shortened here and the elide
        // mode below has an effect.
        QVERIFY(list->header()->sectionSize(COL_NAME) < fm.horizontalAdvance(longName));
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        // with room for it, the column takes the widest text whole
        gb_GUI.getWinObj()->resize(gb_GUI.getWinObj()->width() + list->sizeHint().width() - list->width(),
                                   440);
        QCoreApplication::processEvents();
        QVERIFY(list->header()->sectionSize(COL_NAME) > fm.horizontalAdvance(longName));
        const QString dest = QString::fromStdString(gb_GUI.liste().at(1400)->text[COL_DEST]);
        QVERIFY(list->header()->sectionSize(COL_DEST) > fm.horizontalAdvance(dest));
        // never narrower than the toolkit's own measure of the rows it looks at
        for (int c = 0; c < COL_EMPTY; ++c)
            QVERIFY2(list->header()->sectionSize(c) >=
                         static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c),
                     qPrintable(QString::number(c)));
        gb_GUI.detachList();
        // After the old entries are freed, their widest text must be forgotten too. With the old
        // maximum still kept, the name column would stay as wide as the long name.
        gb_GUI.FreigebenListe();
        gb_GUI.CreateEntry("2026-01-01", "IMG_0001.JPG", "64 x 48", "1", "2026-01-01");
        gb_GUI.attachList(true);
        QCoreApplication::processEvents();
        QVERIFY(list->header()->sectionSize(COL_NAME) < fm.horizontalAdvance(longName));
    }

    // The measured widths of the columns' samples and titles are kept, but a new font (or
    // style) measures them afresh.
    void columnWidthsFollowTheFont()
    {
        QVERIFY(gb_GUI.ShowWin());
        auto* list = static_cast<PicListView*>(gb_GUI.getWinObj()->findChild<QTreeView*>());
        const QFont normal = list->font();
        // Taken before the font changes, and compared twice: the larger font must exceed these
        // widths, and the old font must give them back exactly.
        int before[COL_EMPTY];
        for (int c = 0; c < COL_EMPTY; ++c)
            before[c] = list->minimumColumnWidth(c);
        QFont large = normal;
        large.setPointSizeF(normal.pointSizeF() * 2);
        list->setFont(large);
        // Starts at the date and so leaves out the tick column, whose width need not grow with the
        // font.
        for (int c = COL_DATE; c < COL_EMPTY; ++c)
            QVERIFY2(list->minimumColumnWidth(c) > before[c], qPrintable(QString::number(c)));
        // Going back must not find the widths measured for the large font.
        list->setFont(normal);
        for (int c = 0; c < COL_EMPTY; ++c)
            QCOMPARE(list->minimumColumnWidth(c), before[c]);
    }

    // The thumbnail size comes from the file beside the settings (small when it is missing or
    // broken), is chosen in the settings menu, written at once, and sizes the list's rows.
    void thumbnailSizeFromTheMenu()
    {
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // Declared after the directory and therefore run before its removal, also when a failing
        // check ends the test early. The process does not stay in a directory that is about to
        // vanish.
        auto back = qScopeGuard([&] { QDir::setCurrent(oldCwd); });
        // The file with the list's look is read while the window is built, so building it again
        // stands for a new start of the program.
        auto rebuild = [] {
            gb_GUI.DestroyAllWinObjects();
            return gb_GUI.CreateAllWinObjects();
        };
        // A function and not a pointer: each rebuild makes a new list, and a pointer kept from
        // before would be dangling. The choices are fetched again for the same reason.
        auto list = [] { return static_cast<PicListView*>(gb_GUI.getWinObj()->findChild<QTreeView*>()); };

        QVERIFY(rebuild());
        QCOMPARE(gb_GUI.thumbSize(), ThumbSize::Small); // no file
        QCOMPARE(list()->iconSize(), QSize(32, 32));
        QList<QAction*> choices = thumbChoices(gb_GUI.getWinObj());
        QCOMPARE(choices.size(), 3);
        QCOMPARE(choices[0]->text(), QStringLiteral("Keine"));
        QCOMPARE(choices[2]->text(), QStringLiteral("Groß (64 Pixel)"));
        QVERIFY(choices[1]->isChecked() && !choices[0]->isChecked() && !choices[2]->isChecked());

        const int smallWidth = list()->minimumColumnWidth(COL_NAME);
        // This choice takes effect within the trigger, without HandleWinMsg. The folder choice
        // below behaves differently and waits for the dispatch.
        choices[2]->trigger();
        QCOMPARE(gb_GUI.thumbSize(), ThumbSize::Large);
        QCOMPARE(list()->iconSize(), QSize(64, 64));
        QCOMPARE(gb_GUI.thumbnails()->edge(), 64);
        // The least width of the name column contains the thumbnail, so going from 32 to 64 pixels
        // adds 32.
        QCOMPARE(list()->minimumColumnWidth(COL_NAME), smallWidth + 32); // room for the thumbnail
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME), std::string("thumbnails=large\nfolders=card\n"));
        QVERIFY(!QFile::exists("Bildfuchs.prefs")); // the settings file is not written for it

        QVERIFY(rebuild());
        choices = thumbChoices(gb_GUI.getWinObj());
        QVERIFY(choices[2]->isChecked() && !choices[1]->isChecked());
        QCOMPARE(list()->iconSize(), QSize(64, 64));
        choices[0]->trigger();
        // An edge of 0 means that no thumbnails are made. The model then gives no decoration at
        // all, and the rows need no room for one.
        QCOMPARE(gb_GUI.thumbnails()->edge(), 0);
        fillList(gb_GUI, {"A1.JPG"});
        QVERIFY(!gb_GUI.model()->data(gb_GUI.model()->index(0, COL_NAME), Qt::DecorationRole).isValid());
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME), std::string("thumbnails=none\nfolders=card\n"));

        // The line breaks off behind the "=". Such a file is treated like none: the default
        // applies, and no requester troubles the user.
        QVERIFY(testsupport::writeFile(VIEW_FILE_NAME, "thumbnails="));
        QVERIFY(rebuild());
        QCOMPARE(gb_GUI.thumbSize(), ThumbSize::Small); // broken: the default
        fillList(gb_GUI, {"A1.JPG"});
        // A row whose thumbnail is not there still gets a picture of the full size, so the names
        // stay in line and do not jump when thumbnails arrive.
        const QPixmap neutral =
            gb_GUI.model()->data(gb_GUI.model()->index(0, COL_NAME), Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(neutral.size(), QSize(32, 32)); // a row without thumbnail
        QVERIFY(rec_.seen.empty());
    }

    // "Nur den Kamera-Ordner lesen": a check-mark item whose state comes from the file of the
    // list's look at the start (the whole card when it is missing, old or broken). Taken
    // through the dispatch, it writes both lines of the file at once; without the camera
    // the list stays as it is.
    void oneFolderFromTheMenu_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("oneFolder");
        QTest::addColumn<ThumbSize>("thumbs");
        QTest::newRow("no file") << QByteArray() << false << ThumbSize::Small;
        // A file with the thumbnail line alone: its size is taken over, and the folder choice
        // falls back to the whole card.
        QTest::newRow("older file") << QByteArray("thumbnails=large\n") << false << ThumbSize::Large;
        QTest::newRow("one folder") << QByteArray("thumbnails=none\nfolders=one\n") << true
                                    << ThumbSize::None;
        // The two lines may come in either order.
        QTest::newRow("whole card") << QByteArray("folders=card\nthumbnails=large\n") << false
                                    << ThumbSize::Large;
        // The folder line stands there twice, which makes the whole file count as broken. The
        // readable thumbnail line is then not used either, so the size is Small and not Large.
        QTest::newRow("broken") << QByteArray("thumbnails=large\nfolders=one\nfolders=one\n") << false
                                << ThumbSize::Small;
    }
    void oneFolderFromTheMenu()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, oneFolder);
        QFETCH(ThumbSize, thumbs);
        guitest::TempCwd cwd;
        if (!file.isEmpty())
            QVERIFY(testsupport::writeFile(VIEW_FILE_NAME, file.toStdString()));
        // The window from init was built before the file existed; only a new one reads it.
        gb_GUI.DestroyAllWinObjects();
        QVERIFY(gb_GUI.CreateAllWinObjects());
        QAction* item =
            guitest::findAction(gb_GUI.getWinObj(), QStringLiteral("Nur den Kamera-Ordner lesen"));
        QVERIFY(item);
        QVERIFY(item->isCheckable());
        QCOMPARE(item->isChecked(), oneFolder);
        QCOMPARE(gb_GUI.wholeCard(), !oneFolder);
        QCOMPARE(gb_GUI.thumbSize(), thumbs);
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME), file.toStdString()); // read, not written

        fillList(gb_GUI, {"A1.JPG", "A2.JPG"});
        // Its address shows at the end that the list was not built again, which equal names could
        // not show.
        PicEntry* first = gb_GUI.liste().first();
        item->trigger();
        // The trigger has only posted the choice. Like other commands it is carried out by
        // HandleWinMsg, so a running command is not disturbed.
        QCOMPARE(gb_GUI.wholeCard(), !oneFolder); // waits for the dispatch
        QCOMPARE(int(gb_GUI.HandleWinMsg(1)), 1);
        QCOMPARE(gb_GUI.wholeCard(), oneFolder);
        QCOMPARE(item->isChecked(), !oneFolder);
        // The file is always written whole and in one fixed order, thumbnails first, even where
        // the file read had them the other way round or was broken.
        const std::string thumbLine = thumbs == ThumbSize::None    ? "thumbnails=none\n"
                                      : thumbs == ThumbSize::Large ? "thumbnails=large\n"
                                                                   : "thumbnails=small\n";
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME),
                 thumbLine + (oneFolder ? "folders=card\n" : "folders=one\n"));
        // The new contents are written under a second name and then renamed; nothing of that may
        // be left behind.
        QVERIFY(!QFile::exists(VIEW_TEMP_NAME));
        QVERIFY(!QFile::exists("Bildfuchs.prefs")); // the settings file is not written for it
        // no camera: nothing is scanned
        QCOMPARE(gb_GUI.liste().size(), size_t(2));
        QCOMPARE(gb_GUI.liste().first(), first);

        // the thumbnail choice keeps the folder choice in the file, and the next start reads both
        thumbChoices(gb_GUI.getWinObj())[0]->trigger();
        // The folder line must be the one chosen above: each of the two choices writes the
        // complete file and has to carry the other along.
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME),
                 std::string("thumbnails=none\n") + (oneFolder ? "folders=card\n" : "folders=one\n"));
        gb_GUI.DestroyAllWinObjects();
        QVERIFY(gb_GUI.CreateAllWinObjects());
        item = guitest::findAction(gb_GUI.getWinObj(), QStringLiteral("Nur den Kamera-Ordner lesen"));
        QVERIFY(item);
        QCOMPARE(item->isChecked(), !oneFolder);
        QCOMPARE(gb_GUI.wholeCard(), oneFolder);
        QVERIFY(rec_.seen.empty());
    }

    // The item's English text.
    void oneFolderInEnglish()
    {
        gb_GUI.DestroyAllWinObjects();
        Catalog en;
        QVERIFY(en.loadFile(BF_SOURCE_DIR "/catalogs/en/Bildfuchs.catalog"));
        gb_Catalog = &en;
        QVERIFY(gb_GUI.CreateAllWinObjects());
        // Only strings are kept, so the window and the catalog can go before the checks. A failing
        // check then leaves no pointer to the local catalog behind.
        const QList<MenuRow> rows = menuRows(gb_GUI.getWinObj());
        gb_GUI.DestroyAllWinObjects();
        gb_Catalog = nullptr;
        QCOMPARE(rows.size(), 3);
        // value(3) gives an empty string when the menu is shorter, so the test fails with a
        // message and not with a crash.
        QCOMPARE(rows[2].items.value(3), QStringLiteral("Read only the camera folder"));
    }

    // A folder choice that cannot be written is shown once and still holds for this run; the
    // file stays as it was.
    void oneFolderNotSaved()
    {
        guitest::TempCwd cwd;
        QVERIFY(testsupport::writeFile(VIEW_FILE_NAME, "thumbnails=large\n"));
        gb_GUI.DestroyAllWinObjects();
        QVERIFY(gb_GUI.CreateAllWinObjects());
        QAction* item =
            guitest::findAction(gb_GUI.getWinObj(), QStringLiteral("Nur den Kamera-Ordner lesen"));
        QVERIFY(item);
        {
            // The fault holds only inside this block; the reading of the file and the folder below
            // works normally again.
            testsupport::FaultInjector faults;
            // The first rename fails as on a full disk. At that point the new contents are
            // complete under their second name while the old file is still in place.
            faults.failAt(testsupport::CallKind::Rename, 1, ENOSPC);
            item->trigger();
            gb_GUI.HandleWinMsg(1);
            // Proves that the saving really ran into the fault. Without this a choice that wrote
            // nothing at all could look the same.
            QCOMPARE(faults.failed(testsupport::CallKind::Rename), 1);
        }
        QCOMPARE(rec_.seen.size(), size_t(1));
        QVERIFY2(rec_.seen[0].body.rfind("Listen-Einstellung kann nicht gespeichert werden !\n(Fehler 221: ",
                                         0) == 0,
                 rec_.seen[0].body.c_str());
        // The running program goes by the choice and not by the file: the item stays checked
        // although the old contents are still on the disk.
        QVERIFY(!gb_GUI.wholeCard());
        QVERIFY(item->isChecked());
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME), std::string("thumbnails=large\n"));
        // Hidden files are listed too, so a forgotten file under the second name would be noticed
        // whatever it is called.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{VIEW_FILE_NAME});
        rec_.seen.clear();
    }

    // A choice that cannot be written is shown once and still holds for this run.
    void thumbnailSizeNotSaved()
    {
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        auto back = qScopeGuard([&] { QDir::setCurrent(oldCwd); });
        {
            testsupport::FaultInjector faults;
            faults.failAt(testsupport::CallKind::Rename, 1, ENOSPC);
            // No HandleWinMsg is needed here, as the thumbnail choice acts and writes at once.
            thumbChoices(gb_GUI.getWinObj())[2]->trigger();
        }
        QCOMPARE(rec_.seen.size(), size_t(1));
        QVERIFY2(rec_.seen[0].body.rfind("Listen-Einstellung kann nicht gespeichert werden !\n(Fehler 221: ",
                                         0) == 0,
                 rec_.seen[0].body.c_str());
        QCOMPARE(gb_GUI.thumbSize(), ThumbSize::Large);
        // There was no file before, so the failed saving must not leave one, neither under its own
        // name nor, as the next line shows, under another.
        QVERIFY(!QFile::exists(VIEW_FILE_NAME));
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void destroyTwice()
    {
        gb_GUI.DestroyAllWinObjects();
        // The second call finds nothing left and must do nothing. This happens in normal use here
        // too: a test may destroy the window itself before cleanup does.
        gb_GUI.DestroyAllWinObjects();
        QVERIFY(!gb_GUI.getWinObj());
        // gadget values are held without a window
        gb_GUI.setCamDrawer("CAM:X");
        QCOMPARE(gb_GUI.getCamDrawer(), std::string("CAM:X"));
        QVERIFY(gb_GUI.CreateAllWinObjects());
        // The first drawer field is the one for the camera path. It shows the value that was set
        // while no window existed, so the building takes the held values over.
        QCOMPARE(gb_GUI.getWinObj()->findChild<DrawerField*>()->drawer(), QStringLiteral("CAM:X"));
    }
};

// The ready-made main is enough here, as no mounts are needed; it builds the QApplication that the
// widgets require.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
