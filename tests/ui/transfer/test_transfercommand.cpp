// The transfer command as the window runs it: what it shows at each of its ends, the
// target names it starts from, the marks of pictures already there, and the window it
// restores.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include "ui/frame/requester.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "ui/prefs/myPrefs.h"
#include "core/history/downloadhistory.h"
#include "core/frame/texts.h"
#include "support/jpegmaker.h"
#include "support/faultinjector.h"
#include "support/foldersource.h"
#include "support/testsupport.h"
#include "core/transfer/transferfixture.h"
#include "core/transfer/transferseam.h"

namespace {

// The log stands at namespace level because recordState is a plain function, without an object or
// captured variables to keep it in.
std::vector<std::string> stateChanges;
void recordState(const char* what, bool on)
{
    stateChanges.push_back(std::string(what) + (on ? " on" : " off"));
}
// The full log of one command. The pairs are nested: busy is switched on first and off last, and
// the copy button is locked and released in between. A way out that skipped a release, or a second
// switch, would make the list differ.
const std::vector<std::string> idleRestored{"busy on", "copy off", "copy on", "busy off"};

// Builds the expected text from its parts: copyError(205, "IMG_0002.JPG", 1) begins with "Fehler
// 205 beim kopieren <IMG_0002.JPG>:" and ends in "[1]". Without a text of its own the middle comes
// from FaultStr(code).
std::string copyError(long code, const char* name, long stage, const char* text = nullptr)
{
    return QString::asprintf("Fehler %ld beim kopieren <%s>:\n%s [%ld]", code, name,
                             text ? text : FaultStr(code), stage)
        .toStdString();
}

// The count is that of the pictures left on the camera, and the name is the first of them. When a
// text is given the code is not used, which is why such rows pass 0.
std::string deleteError(long count, const char* name, long code, const char* text = nullptr)
{
    return QString::asprintf("%ld Bilder konnten nicht von der Kamera gelöscht werden.\nDas erste: <%s>\n%s",
                             count, name, text ? text : baueErrorStr(code))
        .toStdString();
}

// Besides being expected in the rows, this text tells the requester hooks which call is the
// question, so it must match the program's wording to the letter.
const char* const DELETE_QUESTION =
    "Bilder wurden korrekt kopiert.\nSollen sie jetzt von der Kamera gelöscht werden ?";

std::string summary(long n, bool deleted, long already = 0, long renamed = 0)
{
    // The second line appears as soon as one of the two counts is above zero, and then names both.
    // summary(2, false, 1, 1) gives "Alle 2 Bilder wurden kopiert." followed by a line with 1
    // picture already there and 1 renamed.
    std::string s =
        "Alle " + std::to_string(n) + " Bilder wurden kopiert" + (deleted ? " und gelöscht." : ".");
    if (already > 0 || renamed > 0)
        s += "\nDavon waren " + std::to_string(already) + " schon im Download-Ordner, " +
             std::to_string(renamed) + " unter neuem Namen gespeichert.";
    return s;
}

// Points the camera path and the download path of the window at the two volume roots.
void useVolumes(const TransferVolumes& vol)
{
    gb_GUI.setCamDrawer(vol.camRoot());
    gb_GUI.setDownloadDrawer(vol.dlRoot());
}

// The camera path of the settings too, as a scan of the card reads it.
void useCardOf(const TransferVolumes& vol)
{
    useVolumes(vol);
    PrefsData* p = gb_Prefs.GetData();
    // The field has a fixed size. Clearing it first and copying at most one byte less keeps a zero
    // at the end and leaves nothing of a longer path set before.
    std::memset(p->campath, 0, sizeof p->campath);
    std::strncpy(p->campath, vol.camRoot().c_str(), sizeof p->campath - 1);
}

// Each entry's mark and tick, as "name:present,ticked" in list order.
QStringList marksAndTicks()
{
    QStringList out;
    for (size_t i = 0; i < gb_GUI.liste().size(); ++i) {
        const PicEntry* e = gb_GUI.liste().at(i);
        out << QString::fromStdString(e->fileName()) + ":" + (e->present ? "P" : "-") +
                   (e->checked ? "X" : "-");
    }
    return out;
}

// The ends of one command over IMG_0001.JPG and IMG_0002.JPG.
enum Outcome {
    // One value steers a whole row: which files and entries exist, whether a deletion is asked
    // for, what happens while the question waits and how it is answered.
    Copied,
    AskedYes,
    AskedNo,
    NoPictures,
    NothingTicked,
    CopyFails,
    CopyFailsWithText,
    AlreadyThereOrRenamed,
    NotTheCopied,
    CameraSwapped,
    DeleteFails,
};

} // namespace

// The tests drive the program's global gb_GUI and gb_Prefs, so what one test sets is still there
// for the next. init() resets the history, the list, the log and the deletion switch; other
// settings, such as the two drawers, are set by the tests that need them.
class TestTransferCommand : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> history_;

private slots:
    void initTestCase()
    {
        // The copy buffer is made once for all tests and has to be there before the first doCopy.
        QVERIFY(gb_GUI.allocCopyBuffer());
        transfer::stateObserver = recordState;
    }
    void cleanupTestCase()
    {
        transfer::stateObserver = nullptr;
        gb_GUI.freeCopyBuffer();
    }
    void init()
    {
        // A history of its own for every test: nothing one test copied is known to the next.
        history_.emplace();
        // The former folder is already gone at this point, so the window must be given the new
        // path before anything asks the history.
        gb_GUI.useHistory(history_->path().toStdString() + "/history.sqlite");
        gb_GUI.liste().clear();
        stateChanges.clear();
        // Without the switch the command does not ask about deleting. Tests that expect the
        // question turn it on themselves.
        gb_GUI.setDelpic(false);
    }
    void cleanup()
    {
        gb_GUI.liste().clear();
        // The hooks hold references to local variables of the test that set them, so none may stay
        // in place when the next test shows a requester.
        setRequesterHook(nullptr);
    }

    // Each end of the command in the user's words (the requesters, in order), and the
    // window's state restored on every way out: the button first, then the busy pointer.
    void showsEachOutcome_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("buttons"); // of the first requester
        // Turns the plain strings into the Qt types of the columns. The button labels default to
        // "_Ok", which leaves them to be named in the rows whose first requester is the question.
        auto row = [](const char* name, Outcome o, std::vector<std::string> shown,
                      const char* buttons = "_Ok") {
            QStringList all;
            for (const std::string& s : shown)
                all << QString::fromStdString(s);
            QTest::newRow(name) << int(o) << all << QString::fromUtf8(buttons);
        };
        row("copied", Copied, {summary(2, false)});
        row("asked, Ja", AskedYes, {DELETE_QUESTION, summary(2, true)}, "_Ja|_Nein");
        row("asked, Nein", AskedNo, {DELETE_QUESTION, summary(2, false)}, "_Ja|_Nein");
        row("no pictures", NoPictures, {"Es ist kein Bild auf der Kamera vorhanden."});
        row("nothing ticked", NothingTicked, {"Es ist kein Bild ausgewählt zum Übertragen."});
        row("a copy fails", CopyFails, {copyError(205, "IMG_0002.JPG", 1)});
        row("a copy fails with a text of its own", CopyFailsWithText,
            {copyError(212, "IMG_0002.JPG", 1, "Das ist keine gewöhnliche Datei")});
        row("one already there, one under a new name", AlreadyThereOrRenamed, {summary(2, false, 1, 1)});
        // One of the two pictures cannot be deleted, and that is enough for the summary to leave
        // out "und gelöscht". The same holds for the row with a failing deletion.
        row("a camera file changed before its deletion", NotTheCopied,
            {DELETE_QUESTION,
             deleteError(1, "IMG_0001.JPG", 0, "Die Datei auf der Kamera ist nicht die kopierte"),
             summary(2, false)},
            "_Ja|_Nein");
        // Here both pictures are refused, so the count is 2 and the first of them is named: after
        // a change of the medium no file on it counts as the copied one.
        row("another card put in while the question waits", CameraSwapped,
            {DELETE_QUESTION,
             deleteError(2, "IMG_0001.JPG", 0,
                         "Die Kamera wurde seit dem Kopieren entfernt, gewechselt oder neu eingehängt"),
             summary(2, false)},
            "_Ja|_Nein");
        row("a deletion fails", DeleteFails,
            {DELETE_QUESTION, deleteError(1, "IMG_0001.JPG", 223), summary(2, false)}, "_Ja|_Nein");
    }
    void showsEachOutcome()
    {
        QFETCH(int, outcome);
        QFETCH(QStringList, shown);
        QFETCH(QString, buttons);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string dated = vol.dlHost() + "/2025-12-24";
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 10000, 1));
        // The two failing copies differ here. For one, IMG_0002.JPG is a named pipe, which exists
        // but is no regular file and must be refused, not read. For the other, no file is made
        // although the list names it, which gives error 205.
        if (outcome == CopyFailsWithText)
            QCOMPARE(mkfifo((vol.camHost() + "/IMG_0002.JPG").c_str(), 0644), 0);
        else if (outcome != CopyFails)
            QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 12000, 2));
        if (outcome == AlreadyThereOrRenamed) {
            QVERIFY(QDir().mkpath(QString::fromStdString(dated)));
            // The first file has the size and the contents of the camera's, so it counts as
            // already there. The second has 500 bytes against 12000 under the same name, so the
            // copy has to take a new name.
            QVERIFY(writePicture(dated, "IMG_0001.JPG", 10000, 1));
            QVERIFY(writePicture(dated, "IMG_0002.JPG", 500, 3));
        }
        if (outcome != NoPictures) {
            addEntry(gb_GUI.liste(), "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", outcome != NothingTicked);
            addEntry(gb_GUI.liste(), "IMG_0002.JPG", "2025-12-24/IMG_0002.JPG", outcome != NothingTicked);
        }
        useVolumes(vol);
        if (outcome == CameraSwapped)
            BF_NEED_MOUNTS(vol);
        gb_GUI.setDelpic(outcome == AskedYes || outcome == AskedNo || outcome == NotTheCopied ||
                         outcome == CameraSwapped || outcome == DeleteFails);
        // Left empty until the question is asked. With an injector in place from the start, an
        // unlink made during the copying could use up the fault meant for the deletion.
        std::optional<testsupport::FaultInjector> faults;
        bool changed = false;
        testsupport::RequesterRecorder rec;
        // The hook runs between the copying and the deletion, the moment at which a user could
        // change the card. It records first, so the order of the requesters is kept whatever
        // follows.
        setRequesterHook([&](unsigned long kind, const char* body, const char* labels) -> unsigned long {
            rec.seen.push_back({kind, body, labels});
            if (rec.seen.back().body != DELETE_QUESTION)
                return 0;
            // The file is rewritten under its old name with one byte more and other contents, so
            // the command has to compare it with what it copied.
            if (outcome == NotTheCopied)
                changed = writePicture(vol.camHost(), "IMG_0001.JPG", 10001, 4);
            // The new card carries the same two names. Names alone would therefore match, and the
            // deletion would hit pictures that were not copied.
            if (outcome == CameraSwapped)
                changed = vol.swapCard() && writePicture(vol.camHost(), "IMG_0001.JPG", 10000, 7) &&
                          writePicture(vol.camHost(), "IMG_0002.JPG", 10000, 8);
            if (outcome == DeleteFails) {
                faults.emplace();
                faults->failAt(testsupport::CallKind::Unlink, 1, EACCES);
            }
            // The answer 1 stands for the first label, "_Ja", and 0 for the last, "_Nein".
            return outcome == AskedNo ? 0 : 1;
        });

        // These two ends come before any copying starts.
        const bool ran = outcome != NoPictures && outcome != NothingTicked;
        // Puts "0 von 0 kopiert" into the gauge beforehand. A command that stops early must leave
        // that text as it was, while a real run empties it, so the last comparison can tell the
        // two apart.
        if (!ran)
            QVERIFY(!gb_GUI.doLoop(LOOP_copy, 0)); // copies nothing, sets the gauge
        gb_GUI.doCopy();
        faults.reset();
        // Makes sure that the hook really changed the files. If writing or swapping had failed,
        // the row would not test what its name says.
        QCOMPARE(changed, outcome == NotTheCopied || outcome == CameraSwapped);
        QStringList seen;
        for (const std::string& body : rec.bodies())
            seen << QString::fromStdString(body);
        QCOMPARE(seen, shown);
        QCOMPARE(QString::fromStdString(rec.seen.front().buttons), buttons);
        QCOMPARE(stateChanges, idleRestored);
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string(ran ? "" : "0 von 0 kopiert"));
    }

    // A camera that is no mounted volume (a phone the desktop serves): the command stamps its
    // medium through the window's camera source, so its copies are deleted after "Ja"; when
    // the phone is connected anew while the question waits, nothing is deleted.
    void deletesFromAnotherSource_data()
    {
        QTest::addColumn<bool>("anew");
        QTest::addColumn<QStringList>("shown");
        // The same two pictures in both rows, so the new connection alone makes the difference
        // between two deletions and none.
        QTest::newRow("Ja") << false
                            << QStringList{DELETE_QUESTION, QString::fromStdString(summary(2, true))};
        QTest::newRow("the phone connected anew while the question waits")
            << true
            << QStringList{
                   DELETE_QUESTION,
                   QString::fromStdString(deleteError(
                       2, "IMG_0001.JPG", 0,
                       "Die Kamera wurde seit dem Kopieren entfernt, gewechselt oder neu eingehängt")),
                   QString::fromStdString(summary(2, false))};
    }
    void deletesFromAnotherSource()
    {
        QFETCH(bool, anew);
        QFETCH(QStringList, shown);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QTemporaryDir phone;
        QVERIFY(phone.isValid());
        const std::string camera = phone.path().toStdString() + "/DCIM/Camera";
        QVERIFY(QDir().mkpath(QString::fromStdString(camera)));
        QVERIFY(writePicture(camera, "IMG_0001.JPG", 10000, 1));
        QVERIFY(writePicture(camera, "IMG_0002.JPG", 12000, 2));
        addEntry(gb_GUI.liste(), "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        addEntry(gb_GUI.liste(), "IMG_0002.JPG", "2025-12-24/IMG_0002.JPG", true);
        auto owned = std::make_unique<testsupport::FolderSource>("PHONE", phone.path().toStdString());
        // The window takes over the source, and this reference is kept to change it and to read
        // its counters. It is valid until another source is set, which happens when the test
        // function ends.
        testsupport::FolderSource& source = *owned;
        gb_GUI.setCameraSource(std::move(owned));
        // Gives up the source on each way out, also after a failed check. It is declared after the
        // phone's folder and so is destroyed before it: the source is gone when its files are
        // removed.
        struct Restore {
            ~Restore() { gb_GUI.setCameraSource(nullptr); }
        } restore;
        gb_GUI.setCamDrawer("PHONE:DCIM/Camera");
        gb_GUI.setDownloadDrawer(vol.dlRoot());
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        setRequesterHook([&](unsigned long kind, const char* body, const char* labels) -> unsigned long {
            rec.seen.push_back({kind, body, labels});
            if (rec.seen.back().body != DELETE_QUESTION)
                return 0;
            // Changes the medium while the files stay as they are. The refusal must therefore come
            // from the new stamp, not from a difference in the pictures.
            if (anew)
                source.changeMedium();
            return 1;
        });
        gb_GUI.doCopy();
        QStringList seen;
        for (const std::string& body : rec.bodies())
            seen << QString::fromStdString(body);
        QCOMPARE(seen, shown);
        // Shows that the medium was asked for through this source. Without it a refused deletion
        // could have another cause.
        QVERIFY(source.stamps > 0);
        QCOMPARE(source.deletions.load(), anew ? 0 : 2);
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
            // Whether the file still exists on the phone equals the column "anew": kept after a
            // new connection, deleted otherwise. The copy must be there in both cases.
            QCOMPARE(QFileInfo::exists(QString::fromStdString(camera + "/" + name)), anew);
            QVERIFY(QFileInfo::exists(QString::fromStdString(vol.dlHost() + "/2025-12-24/" + name)));
        }
    }

    // Too little room on the download drive: both sizes are shown, nothing is copied and
    // the window is idle again.
    void saysWhenThereIsNoRoom()
    {
        // The drive holds 1024 KB. Each picture of 700 KB would fit alone and both together need
        // 1400 KB, so the command must add up the sizes before it starts.
        TransferVolumes vol("size=1m");
        BF_NEED_MOUNTS(vol);
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 700 * 1024, 1));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 700 * 1024, 2));
        addEntry(gb_GUI.liste(), "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        addEntry(gb_GUI.liste(), "IMG_0002.JPG", "2025-12-24/IMG_0002.JPG", true);
        // addEntry is given no size, so the size column is filled here, with 716800 for each
        // entry.
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            gb_GUI.liste().at(i)->text[COL_FSIZE] = std::to_string(700 * 1024);
        useVolumes(vol);
        testsupport::RequesterRecorder rec;
        gb_GUI.doCopy();
        QCOMPARE(rec.bodies(), std::vector<std::string>{"Im Download-Ordner ist nicht genug Platz:\n"
                                                        "gebraucht werden 1400 KB, frei sind 1024 KB.\n"
                                                        "Es wurde nichts kopiert."});
        // No file at all, not even the first picture, for which there would have been room.
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
        QCOMPARE(stateChanges, idleRestored);
    }

    // The summary says how many listed pictures and videos were not ticked and so stay on
    // the camera, also beside the deleted count.
    void summarySaysWhatStays()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "MVI_0003.MOV"};
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 9000 + i, 30 + i));
            // The first name alone is ticked. The other two make the "2 nicht ausgewählte" of the
            // summary, and one of them is a video, which counts along.
            addEntry(gb_GUI.liste(), names[i], (std::string("2025-12-24/") + names[i]).c_str(), i == 0);
        }
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        // The answers are used in order: 1 says "Ja" to the question, 0 closes the summary.
        rec.answers = {1, 0};
        gb_GUI.doCopy();
        QCOMPARE(rec.bodies(),
                 (std::vector<std::string>{DELETE_QUESTION, summary(1, true) +
                                                                "\n2 nicht ausgewählte Bilder und Videos "
                                                                "bleiben auf der Kamera."}));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0002.JPG\nMVI_0003.MOV"));
    }

    // The default target "<date>/<camera name>": several pictures of one day share one
    // date drawer, each under its own name; the summary follows.
    void storesEachPictureOfADay()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"};
        const char* dates[] = {"2025-12-24", "2025-12-24", "2025-12-24", "2025-12-25"};
        for (unsigned i = 0; i < 4; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 20000 + i * 5000, 20 + i));
            // The entry is made as the program makes it, so the target name comes from the date
            // and the camera name instead of being written down by the test.
            PicEntry* entry = gb_GUI.CreateEntry(dates[i], names[i], "", "1", dates[i]);
            QVERIFY(entry);
            QCOMPARE(std::string(entry->column(COL_DEST)), std::string(dates[i]) + "/" + names[i]);
            // Ticked by hand, because the command takes ticked entries alone.
            entry->checked = true;
        }
        useVolumes(vol);
        testsupport::RequesterRecorder rec;

        gb_GUI.doCopy();
        QCOMPARE(rec.bodies(), std::vector<std::string>{"Alle 4 Bilder wurden kopiert."});
        QCOMPARE(rec.seen[0].buttons, std::string("_Ok"));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG\n"
                                                       "2025-12-24/IMG_0003.JPG\n2025-12-25/IMG_0004.JPG"));
        for (unsigned i = 0; i < 4; ++i) {
            // Each picture has its own size, from 20000 to 35000 bytes, and its own contents. A
            // picture stored under the name of another would be found here, though not by the list
            // of names above.
            QVERIFY(testsupport::readFile(vol.dlHost() + "/" + dates[i] + "/" + names[i]) ==
                    pictureBytes(20000 + i * 5000, 20 + i));
        }
        // Without a deletion the copied entries stay in the list.
        QCOMPARE(namesInList(gb_GUI.liste()).size(), size_t(4));
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string());
        QCOMPARE(stateChanges, idleRestored);
    }

    // Entries whose target file already stands in the download drawer with their size are
    // greyed with a tip; nothing else changes, and the mark follows a transfer.
    void marksPicturesAlreadyThere()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string dateDir = vol.dlHost() + "/2025-12-24";
        QVERIFY(QDir().mkpath(QString::fromStdString(dateDir)));
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 4000, 140 + i));
            auto entry = std::make_unique<PicEntry>();
            // The third entry is the one to be copied. The first two stay unticked, which later
            // shows that marking a picture does not touch its tick.
            entry->checked = i == 2;
            entry->text[COL_NAME] = names[i];
            entry->text[COL_DEST] = std::string("2025-12-24/") + names[i];
            entry->text[COL_FSIZE] = "4000";
            gb_GUI.liste().insertSorted(std::move(entry));
        }
        QVERIFY(writePicture(dateDir, "IMG_0001.JPG", 4000, 140)); // there
        QVERIFY(writePicture(dateDir, "IMG_0002.JPG", 3999, 141)); // another size: not there
        useVolumes(vol);
        // The model reads the list itself, so what markPresent does to the entries can be seen
        // through it without a window.
        PicListModel model(&gb_GUI.liste());
        auto present = [&](int row) { return gb_GUI.liste().at(static_cast<size_t>(row))->present; };

        gb_GUI.markPresent();
        QCOMPARE((std::vector<bool>{present(0), present(1), present(2)}),
                 (std::vector<bool>{true, false, false}));
        const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        QCOMPARE(model.data(model.index(0, COL_NAME), Qt::ForegroundRole).value<QColor>(), grey);
        QCOMPARE(model.data(model.index(0, COL_DEST), Qt::ToolTipRole).toString(),
                 QStringLiteral("Dieses Bild ist schon im Download-Ordner."));
        // An invalid value leaves the colour and the tip to the view, so an entry that is not
        // there looks like any ordinary one.
        QVERIFY(!model.data(model.index(1, COL_NAME), Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(model.index(1, COL_NAME), Qt::ToolTipRole).isValid());
        QCOMPARE(model.data(model.index(0, COL_TICK), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        testsupport::RequesterRecorder rec;
        gb_GUI.doCopy();
        QCOMPARE(rec.bodies(),
                 std::vector<std::string>{summary(1, false) +
                                          "\n2 nicht ausgewählte Bilder und Videos bleiben auf der Kamera."});
        // After the run the copied third picture is marked. The second is still not, since the
        // file under its name has 3999 bytes and not 4000.
        QCOMPARE((std::vector<bool>{present(0), present(1), present(2)}),
                 (std::vector<bool>{true, false, true}));
    }

    // The pictures downloaded once stay known when their copies are moved away: after the
    // user moved the day's folder and the card comes again, their rows are still greyed and
    // "Neue auswählen" ticks only a picture taken since.
    void knowsDownloadsMovedAway()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string jpeg = piclisttest::sampleJpeg();
        // The pictures get real JPEG data and the video 900 plain bytes; the first letter of the
        // name decides. Both pictures have the same contents.
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "MVI_0003.MOV"})
            QVERIFY(testsupport::writeFile(vol.camHost() + "/" + name,
                                           name[0] == 'M' ? std::string(900, 'v') : jpeg));
        // ScanCamDrawer reads the card from the settings, so setting the drawer of the window
        // alone would not be enough.
        useCardOf(vol);
        testsupport::RequesterRecorder rec;
        // An answer of 1 is laid out for up to four requesters. It is filled again before each
        // later scan, so no scan depends on how many the one before used.
        rec.answers = {1, 1, 1, 1};
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(3));
        gb_GUI.doSelect(SEL_all);
        gb_GUI.doCopy();
        QCOMPARE(marksAndTicks(), (QStringList{"IMG_0001.JPG:PX", "IMG_0002.JPG:PX", "MVI_0003.MOV:PX"}));

        // The day's folder goes elsewhere; a new picture is taken.
        const std::string day = gb_GUI.liste().at(0)->datedrawer;
        // The copies still exist, but no longer under their target names. From here on a look into
        // the download drawer finds nothing, and a mark can come from the history alone.
        QVERIFY(std::rename((vol.dlHost() + "/" + day).c_str(), (vol.dlHost() + "/Urlaub").c_str()) == 0);
        // The added letters make the file different from the pictures copied before, so it must
        // not be taken for one of them.
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0004.JPG", jpeg + "new"));
        // The old entries go first, so that the marks found below belong to fresh ones and are no
        // remains of the first run.
        gb_GUI.FreigebenListe();
        rec.answers = {1, 1, 1, 1};
        QVERIFY(gb_GUI.ScanCamDrawer());
        gb_GUI.markPresent();
        // All ticks are taken away, which leaves the marks to be seen by themselves.
        gb_GUI.doSelect(SEL_none);
        QCOMPARE(marksAndTicks(),
                 (QStringList{"IMG_0001.JPG:P-", "IMG_0002.JPG:P-", "IMG_0004.JPG:--", "MVI_0003.MOV:P-"}));
        PicListModel model(&gb_GUI.liste());
        const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        QCOMPARE(model.data(model.index(0, COL_NAME), Qt::ForegroundRole).value<QColor>(), grey);
        // The list is sorted by name, so row 2 is IMG_0004.JPG, the one picture without a mark.
        QVERIFY(!model.data(model.index(2, COL_NAME), Qt::ForegroundRole).isValid());

        gb_GUI.doSelect(SEL_new);
        QCOMPARE(marksAndTicks(),
                 (QStringList{"IMG_0001.JPG:P-", "IMG_0002.JPG:P-", "IMG_0004.JPG:-X", "MVI_0003.MOV:P-"}));
        // Taken back: with IMG_0004 gone, "Neue auswählen" ticks none.
        QVERIFY(std::remove((vol.camHost() + "/IMG_0004.JPG").c_str()) == 0);
        gb_GUI.FreigebenListe();
        rec.answers = {1, 1, 1, 1};
        QVERIFY(gb_GUI.ScanCamDrawer());
        gb_GUI.markPresent();
        // Everything is ticked before "new" is chosen. The choice therefore has to take ticks away
        // as well as set them, or the three known pictures would stay ticked.
        gb_GUI.doSelect(SEL_all);
        gb_GUI.doSelect(SEL_new);
        QCOMPARE(marksAndTicks(), (QStringList{"IMG_0001.JPG:P-", "IMG_0002.JPG:P-", "MVI_0003.MOV:P-"}));

        // Without the history they would look new: the marks are the history's.
        gb_GUI.useHistory(history_->path().toStdString() + "/other.sqlite");
        // The marks are worked out anew: with an empty history and the day's folder moved away,
        // entries that were marked before lose their mark.
        gb_GUI.markPresent();
        gb_GUI.doSelect(SEL_new);
        QCOMPARE(marksAndTicks(), (QStringList{"IMG_0001.JPG:-X", "IMG_0002.JPG:-X", "MVI_0003.MOV:-X"}));
    }

    // A history that cannot be written is in no copy's way: every picture is copied and
    // proven, and the user is told once, with the file and the reason.
    void copiesWithoutAWritableHistory_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file read-only") << "file";
        QTest::newRow("folder read-only") << "folder";
        QTest::newRow("a file of garbage") << "garbage";
        QTest::newRow("locked by another program") << "locked";
    }
    void copiesWithoutAWritableHistory()
    {
        QFETCH(QString, how);
        // File permissions do not hold back root, so these two rows would find a history that can
        // be written.
        if ((how == "file" || how == "folder") && geteuid() == 0)
            QSKIP("root passes every permission check (run as bf_unprivileged)");
        const std::string dir = history_->path().toStdString() + "/data";
        const std::string path = dir + "/history.sqlite";
        QVERIFY(QDir().mkpath(QString::fromStdString(dir)));
        sqlite3* locker = nullptr;
        if (how == "garbage") {
            QVERIFY(testsupport::writeFile(path, std::string(3000, 'g')));
        } else if (how == "locked") {
            // A valid history is made first and closed, since the lock and the missing permissions
            // are to meet a good database and not a missing one.
            history::DownloadHistory seed(path);
            QVERIFY(seed.record(history::Download{}));
            seed.close();
            QCOMPARE(sqlite3_open(path.c_str(), &locker), SQLITE_OK);
            // An exclusive transaction on a second connection keeps the other users of the
            // database out until it ends, as another running program would.
            QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            history::DownloadHistory seed(path);
            QVERIFY(seed.record(history::Download{}));
            seed.close();
            // In the one row the database file itself cannot be written. In the other it could be,
            // but SQLite also has to create its journal beside it, which the folder forbids.
            QVERIFY(chmod(how == "file" ? path.c_str() : dir.c_str(), how == "file" ? 0444 : 0555) == 0);
        }
        gb_GUI.useHistory(path);

        TransferVolumes vol;
        QVERIFY(vol.ok());
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 3000 + i, 60 + i));
            auto entry = std::make_unique<PicEntry>();
            entry->checked = true;
            entry->text[COL_NAME] = names[i];
            entry->text[COL_DEST] = std::string("2025-12-24/") + names[i];
            entry->text[COL_FSIZE] = std::to_string(3000 + i);
            gb_GUI.liste().insertSorted(std::move(entry));
        }
        useVolumes(vol);
        testsupport::RequesterRecorder rec;
        gb_GUI.doCopy();
        // In the rows without a lock the pointer is null, which sqlite3_close accepts and ignores.
        sqlite3_close(locker); // its transaction is rolled back
        // The permissions come back before the first check. A failed check returns at once, and a
        // folder without write permission could not be emptied when the temporary folder is
        // removed.
        chmod(dir.c_str(), 0755);
        chmod(path.c_str(), 0644);
        QCOMPARE(filesBelow(vol.dlHost()),
                 std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG\n2025-12-24/IMG_0003.JPG"));
        // Three pictures were copied and two requesters came: one about the history for the whole
        // run, then the summary. A report for each picture would make four.
        QCOMPARE(rec.seen.size(), size_t(2));
        // These are SQLite's own messages, which are put into the program's text behind the path.
        const std::string reason = how == "garbage"  ? "file is not a database"
                                   : how == "locked" ? "database is locked"
                                                     : "attempt to write a readonly database";
        QCOMPARE(
            rec.seen[0].body,
            QString::asprintf(tx(STR_TX_Err_HistoryCantWrite), path.c_str(), reason.c_str()).toStdString());
        QCOMPARE(rec.seen[1].body, summary(3, false));
    }

    // Each date drawer of the target names is looked at once; the marks are those of a look
    // at each whole target path: folders on the way may be links, the target itself must be
    // a regular file of the listed size, and a missing or file-like date drawer holds none.
    void marksThroughTheirFolders()
    {
        QTemporaryDir dl;
        const std::string d = dl.path().toStdString();
        // A folder with the name of a picture: its name exists, yet it must not count as the file.
        QVERIFY(QDir().mkpath(QString::fromStdString(d + "/2025-12-24/G.JPG"))); // a folder
        QVERIFY(writePicture(d + "/2025-12-24", "B.JPG", 100, 1));
        QVERIFY(writePicture(d + "/2025-12-24", "E.JPG", 100, 2));
        QVERIFY(writePicture(d + "/2025-12-24", "H.JPG", 99, 3)); // another size
        QVERIFY(writePicture(d + "/2025-12-24", "J.JPG", 100, 4));
        QVERIFY(writePicture(d, "I.JPG", 100, 5));
        QVERIFY(writePicture(d, "2025-12-26", 100, 6)); // a file where a date drawer would be
        // The link leads to B.JPG, which has the listed 100 bytes. Size and name would fit, so the
        // row fails if the last part of the path is followed.
        QVERIFY(symlink("B.JPG", (d + "/2025-12-24/D.JPG").c_str()) == 0);
        // Here the link is a folder on the way, which may be followed: 2025-12-25/E.JPG is found
        // as 2025-12-24/E.JPG.
        QVERIFY(symlink("2025-12-24", (d + "/2025-12-25").c_str()) == 0);
        struct Row {
            const char* name;
            const char* target;
            bool there;
        };
        // The names are in alphabetical order because the list sorts its entries and the loop
        // below compares by index. The date drawers change to and fro, from 23 to 24, back to 23
        // and later back to 24, so whatever is remembered about a drawer must hold when it comes
        // up again.
        const Row rows[] = {
            {"A.JPG", "2025-12-23/A.JPG", false}, // no such date drawer
            {"B.JPG", "2025-12-24/B.JPG", true},
            {"C.JPG", "2025-12-23/C.JPG", false}, // back to the missing one
            {"D.JPG", "2025-12-24/D.JPG", false}, // a link to a file of that size
            {"E.JPG", "2025-12-25/E.JPG", true},  // through a linked date drawer
            {"F.JPG", "2025-12-26/F.JPG", false},
            {"G.JPG", "2025-12-24/G.JPG", false},
            {"H.JPG", "2025-12-24/H.JPG", false},
            {"I.JPG", "I.JPG", true}, // in the download drawer itself
            {"J.JPG", "2025-12-24/J.JPG", true},
        };
        for (const Row& r : rows) {
            auto entry = std::make_unique<PicEntry>();
            entry->text[COL_NAME] = r.name;
            entry->text[COL_DEST] = r.target;
            entry->text[COL_FSIZE] = "100";
            gb_GUI.liste().insertSorted(std::move(entry));
        }
        gb_GUI.setDownloadDrawer(d);
        gb_GUI.markPresent();
        for (size_t i = 0; i < std::size(rows); ++i)
            QVERIFY2(gb_GUI.liste().at(i)->present == rows[i].there, rows[i].name);

        // A look that fails marks nothing there.
        {
            testsupport::FaultInjector faults;
            // One failing look must cost one picture its mark. B.JPG at index 1 was marked before
            // and no longer is, while J.JPG at index 9, in the same date drawer, is still found.
            faults.failAt(platform::seam::CallKind::Stat, 1, EIO);
            gb_GUI.markPresent();
        }
        QVERIFY(!gb_GUI.liste().at(1)->present);
        QVERIFY(gb_GUI.liste().at(9)->present);
    }

    // With the real window: the button comes back enabled and the gauge empty after a run
    // that deleted pictures and after one that failed; the list shows what is left with
    // no row highlighted.
    void restoresTheWindow_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("copied and deleted") << false;
        QTest::newRow("failed copy") << true;
    }
    void restoresTheWindow()
    {
        QFETCH(bool, failing);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(gb_GUI.CreateAllWinObjects());
        // Takes the window down and clears both drawers even when a check fails, so the next test
        // starts without a window.
        struct Teardown {
            ~Teardown()
            {
                gb_GUI.DestroyAllWinObjects();
                gb_GUI.setCamDrawer({});
                gb_GUI.setDownloadDrawer({});
            }
        } teardown;
        QWidget* window = gb_GUI.getWinObj();
        QVERIFY(window);
        QPushButton* button = nullptr;
        // The button is looked for by a part of its text, since it has no other handle here. The
        // check below stops the test if it, the gauge or the list view is missing.
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (b->text().contains(QStringLiteral("bertragung")))
                button = b;
        }
        auto* gauge = window->findChild<QProgressBar*>();
        auto* view = window->findChild<QTreeView*>();
        QVERIFY(button && gauge && view);

        for (unsigned i = 1; i <= 3; ++i) {
            const std::string n = "IMG_000" + std::to_string(i) + ".JPG";
            QVERIFY(writePicture(vol.camHost(), n, 15000 * i, 80 + i));
        }
        // The list is changed while the view is detached from it. Attaching it again afterwards
        // lets the view find all three rows at once.
        gb_GUI.detachList();
        addEntry(gb_GUI.liste(), "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        // In the failing row the second entry has no target name. The first picture is therefore
        // copied before the command stops, which gives the gauge a value between nothing and all.
        addEntry(gb_GUI.liste(), "IMG_0002.JPG", failing ? "" : "2025-12-24/IMG_0002.JPG", true);
        addEntry(gb_GUI.liste(), "IMG_0003.JPG", "2025-12-24/IMG_0003.JPG", false);
        gb_GUI.attachList(false);
        // Makes IMG_0003.JPG the current row, the one that survives the deletion. If no row is
        // selected at the end, the command has seen to it.
        view->setCurrentIndex(view->model()->index(2, 1));
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 0};
        // The gauge as the first requester meets it: after every copy that was made.
        int levelSeen = -1, maxSeen = -1;
        QString textSeen;
        bool busySeen = false;
        // This hook takes the place of the recorder's own and so keeps the record and hands out
        // the answers itself, giving 0 when none is left.
        setRequesterHook([&](unsigned long kind, const char* body, const char* buttons) -> unsigned long {
            // The state is read at the first requester alone, while the command is still busy; by
            // the last check the gauge is empty again.
            if (rec.seen.empty()) {
                levelSeen = gauge->value();
                maxSeen = gauge->maximum();
                textSeen = gauge->text();
                busySeen = window->cursor().shape() == Qt::BusyCursor;
            }
            rec.seen.push_back({kind, body, buttons});
            const unsigned long answer = rec.answers.empty() ? 0 : rec.answers.front();
            if (!rec.answers.empty())
                rec.answers.erase(rec.answers.begin());
            return answer;
        });

        gb_GUI.doCopy();
        // Two of the three entries are ticked, so the maximum is 2. The failing run stands at 1,
        // as its second picture did not get through. A value of -1 would mean that no requester
        // came.
        QCOMPARE(levelSeen, failing ? 1 : 2);
        QCOMPARE(maxSeen, 2);
        QCOMPARE(textSeen, failing ? QStringLiteral("1 von 2 kopiert") : QStringLiteral("2 von 2 kopiert"));
        QVERIFY(busySeen);
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(button->isEnabled());
        QCOMPARE(gauge->value(), 0);
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string());
        if (failing) {
            // The one requester is the error: after a failed copy the user is not asked about
            // deleting, although the switch is on. All three rows stay, also that of the picture
            // already copied.
            QCOMPARE(rec.seen.size(), size_t(1));
            QCOMPARE(view->model()->rowCount(), 3);
        } else {
            QCOMPARE(rec.bodies(),
                     (std::vector<std::string>{DELETE_QUESTION,
                                               "Alle 2 Bilder wurden kopiert und gelöscht.\n1 nicht "
                                               "ausgewählte Bilder und Videos bleiben auf der Kamera."}));
            // The two deleted pictures have left the view, and the entry that was not ticked is
            // now its first row.
            QCOMPARE(view->model()->rowCount(), 1);
            QCOMPARE(view->model()->index(0, COL_NAME).data().toString(), QStringLiteral("IMG_0003.JPG"));
            QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0003.JPG"));
        }
    }
};

// The window and the colours of the palette need an application object, which this main function
// creates before the tests run.
QTEST_MAIN(TestTransferCommand)
#include "test_transfercommand.moc"
