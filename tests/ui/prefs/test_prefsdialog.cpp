// The preferences dialog, offscreen: its gadgets, the input check, the running modal
// dialog driven from timers, and what loading and saving the settings file show.
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/frame/texts.h"
#include "ui/window/drawerfield.h"
#include "ui/prefs/myPrefs.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"

namespace {

// The record is compared in the form prefsToBytes gives it, so a difference in any of the
// PREFS_FILE_SIZE bytes shows, also in a field no test names.
std::string recordBytes(myPrefs& p)
{
    unsigned char buf[PREFS_FILE_SIZE];
    prefsToBytes(*p.GetData(), buf);
    // The length is passed along because the bytes may contain zeros; a string built from the
    // pointer alone would end at the first one.
    return std::string(reinterpret_cast<char*>(buf), sizeof buf);
}

// Runs the dialog; each step runs inside it, one after another, while it waits. A step
// that fails leaves the dialog open: a watchdog then ends it with a break.
bool runWith(myPrefs& p, std::vector<std::function<void()>> steps)
{
    // The context object of both timers. Its destructor on return drops what is still pending, so
    // a watchdog from a dialog that closed at once cannot fire 20 seconds later into another test
    // with a reference to a record that is gone.
    QObject guard;
    // The function schedules itself again for the next step and therefore holds a pointer to
    // itself. That makes a reference cycle, which has to be cut by hand once the dialog has
    // returned.
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [&p, &guard, steps, next](size_t i) {
        // After the last step nothing more is scheduled. The dialog then ends through what the
        // steps did, such as a click on a button, or else through the watchdog.
        if (i >= steps.size())
            return;
        // A timer of 0 ms fires from the event loop that runPrefs turns, so the step finds the
        // dialog open. The next timer is set after the step has returned, which gives the loop a
        // turn between two steps to handle the clicks of the first.
        QTimer::singleShot(0, &guard, [&p, steps, next, i] {
            // QFAIL returns from this lambda, so neither the step nor its successors run. Without
            // the check a step would use gadgets of a dialog that is closed or gone.
            if (!p.dialog() || !p.dialog()->isVisible())
                QFAIL("the dialog is not open");
            // A failed QCOMPARE or QVERIFY leaves the step's own lambda and nothing else: the rest
            // of that step is skipped, usually with the click that closes the dialog, while the
            // following step still gets its turn.
            steps[i]();
            (*next)(i + 1);
        });
    };
    (*next)(0);
    // Started before runPrefs, because that call does not return until the dialog ends.
    QTimer::singleShot(20000, &guard, [&p] {
        // The function is called directly because the QFAIL macro would return here, before the
        // break that lets runPrefs come back.
        QTest::qFail("the dialog was still open", __FILE__, __LINE__);
        p.breakSignal();
    });
    // True stands for an accepted dialog, also one accepted by a break, and false for a cancelled
    // one.
    const bool ok = p.runPrefs();
    *next = nullptr; // break the cycle
    return ok;
}

// Picks an entry by its text, so the tests notice when a text and its mode value no longer belong
// together. A text that is not offered gives -1, and the check stops there instead of clearing the
// selection. It leaves this helper, not the step that called it.
void choose(QComboBox* box, const char* text)
{
    const int at = box->findText(QString::fromUtf8(text));
    QVERIFY(at >= 0);
    box->setCurrentIndex(at);
}

} // namespace

// Every test builds its own myPrefs, so no record is carried from one to the next. What they share
// lies outside: the temporary drawers, the media variable and the current directory, in which the
// settings file is written. init() clears that file before each test and each data row.
class TestPrefsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString drawerA, drawerB; // two real drawers (canonical host paths)

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // The paths are compared as exact strings later, and the download path is stored resolved.
        // Were the temporary folder reached through a link, an unresolved base would differ from
        // what the dialog stores.
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        drawerA = base + "/cam";
        drawerB = base + "/download";
        QVERIFY(QDir().mkpath(drawerA));
        QVERIFY(QDir().mkpath(drawerB));
        // This folder is not created, so the media of the computer that runs the tests have no
        // influence. chooserStartFolder puts its own roots in its place for a moment.
        qputenv("BILDFUCHS_MEDIA", (base + "/nomedia").toUtf8());
        // an accepted dialog writes the settings file into the current directory
        QVERIFY(QDir().mkpath(base + "/work"));
        QVERIFY(QDir::setCurrent(base + "/work"));
    }
    void init()
    {
        QFile::remove(PREFS_FILE_NAME);
        // failedSaveOnAcceptStaysChanged puts a folder under this name. If that test stops early
        // the folder stays behind, and as it is not empty it has to go with its contents, or the
        // saves of later tests would fail too.
        QDir(QStringLiteral("Bildfuchs.prefs.tmp")).removeRecursively();
    }

    // The folder chooser starts in the field's folder (or the nearest existing one above
    // it), else for the card in the first media root that exists, for the download folder in
    // the pictures or the home folder.
    void chooserStartFolder_data()
    {
        QTest::addColumn<QString>("drawer");
        QTest::addColumn<QString>("expect"); // "A" = drawerA, "media" = the existing media root
        QTest::addColumn<bool>("local");     // a folder of this computer (the download folder)
        QTest::newRow("the field's folder") << "A"
                                            << "A" << false;
        QTest::newRow("a folder that went") << "A/gone/deeper"
                                            << "A" << false;
        QTest::newRow("empty field") << ""
                                     << "media" << false;
        QTest::newRow("volume not mounted") << "NOVOLUME:DCIM"
                                            << "media" << false;
        QTest::newRow("download: the field's folder") << "A"
                                                      << "A" << true;
        QTest::newRow("download: empty field") << ""
                                               << "home" << true;
        QTest::newRow("download: volume not mounted") << "NOVOLUME:Fotos"
                                                      << "home" << true;
    }
    void chooserStartFolder()
    {
        QFETCH(QString, drawer);
        QFETCH(QString, expect);
        const QString media = QFileInfo(tmp.path()).canonicalFilePath() + "/media";
        QVERIFY(QDir().mkpath(media));
        // The variable belongs to the whole process, so the old value is kept and put back before
        // the comparison: a failed QCOMPARE returns at once and would leave the changed roots to
        // the tests that follow.
        const QByteArray before = qgetenv("BILDFUCHS_MEDIA");
        // Two roots separated by a colon, the first of them missing. The expected "media" is the
        // second, so a chooser that takes the first root without looking whether it exists fails.
        qputenv("BILDFUCHS_MEDIA", (media + "-missing:" + media).toUtf8());
        QFETCH(bool, local);
        // Replaces each capital A by the real drawer: "A/gone/deeper" becomes a path two levels
        // below drawerA, neither of which exists. The rows with NOVOLUME contain no capital A and
        // stay as they are, and so must new rows that mean no drawer.
        drawer.replace(QStringLiteral("A"), drawerA);
        const QString got =
            DrawerField::startFolder(drawer, local ? DrawerField::Kind::Local : DrawerField::Kind::Card);
        qputenv("BILDFUCHS_MEDIA", before);
        // The expected folder depends on the account that runs the test: the pictures folder
        // counts if it is there, otherwise the home folder.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QString home = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
        QCOMPARE(got, expect == "A" ? drawerA : expect == "home" ? home : media);
    }

    void gadgetsInOrder()
    {
        myPrefs p;
        QVERIFY(p.CreateAllWinObjects());
        QDialog* d = p.dialog();
        QCOMPARE(d->windowTitle(), QString::fromUtf8(tx(STR_TX_PrefsWindowTitle)));
        // Without a close gadget the user has to decide by a button or by Escape.
        QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
        // The children come in the order in which they were created, so the indexes below also fix
        // that the defaults group is built before the window group.
        const auto groups = d->findChildren<QGroupBox*>();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0]->title(), QString::fromUtf8(tx(STR_TX_Gad_DefaultGroup)));
        QCOMPARE(groups[1]->title(), QString::fromUtf8(tx(STR_TX_Gad_WindataGroup)));
        auto* form = qobject_cast<QFormLayout*>(groups[0]->layout());
        QVERIFY(form);
        const QList<QWidget*> fields{p.campathField(), p.downloadpathField(), p.prefixField(),
                                     p.offsetField(),  p.delpicField(),       p.selectField()};
        // The fifth label is a single blank. The check box of that row carries its own text, which
        // is compared further down, but the row still needs a label for the loop to read all six
        // alike.
        const QStringList labels{
            tx(STR_TX_Gad_Kamera), tx(STR_TX_Gad_Download), tx(STR_TX_Gad_Prefix), tx(STR_TX_Gad_Offset), " ",
            tx(STR_TX_Gad_Select)};
        // The count comes before the loop, since itemAt() gives null for a row that does not exist
        // and the loop uses the result without a check.
        QCOMPARE(form->rowCount(), 6);
        for (int r = 0; r < 6; ++r) {
            QCOMPARE(form->itemAt(r, QFormLayout::FieldRole)->widget(), fields[r]);
            auto* label = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
            QVERIFY(label);
            QCOMPARE(label->text(), labels[r]);
        }
        auto* form2 = qobject_cast<QFormLayout*>(groups[1]->layout());
        QCOMPARE(form2->rowCount(), 2);
        QCOMPARE(form2->itemAt(0, QFormLayout::FieldRole)->widget(), p.winposField());
        QCOMPARE(form2->itemAt(1, QFormLayout::FieldRole)->widget(), p.winsizeField());
        // The ampersand is Qt's mark for the shortcut letter; it belongs to the text that the
        // button returns.
        QCOMPARE(p.useButton()->text(), QString("&Speichern"));
        QCOMPARE(p.cancelButton()->text(), QString("&Abbrechen"));
        QCOMPARE(p.delpicField()->text(), QString::fromUtf8(tx(STR_TX_Gad_Delpic)));
        QCOMPARE(p.prefixField()->maxLength(), 3);
        QVERIFY(!p.campathField()->lineEdit()->isReadOnly()); // typed or chosen
        QVERIFY(p.downloadpathField()->lineEdit()->isReadOnly());
        // the choices in the order of their mode values
        QCOMPARE(p.selectField()->count(), 4);
        // The mode constant is used as the index. This holds the rule that entry number and stored
        // mode value are the same, which the comparisons of currentIndex() with the mode values in
        // acceptTakesEveryGadget need as well.
        QCOMPARE(p.selectField()->itemText(SELECT_yesterday), QString::fromUtf8(tx(STR_TX_Date_Yesterday)));
        QCOMPARE(p.winposField()->itemText(WINPOS_lefttop), QString::fromUtf8(tx(STR_TX_WinposLefttop)));
        QCOMPARE(p.winsizeField()->itemText(WINSIZE_save), QString::fromUtf8(tx(STR_TX_WinsizeSave)));
        QCOMPARE(p.winsizeField()->count(), 2);
    }

    // Whoever deletes the dialog takes its gadgets with it: nothing of it is left to reach,
    // and the next dialog is built anew.
    void deletedDialogLeavesNoGadget()
    {
        myPrefs p;
        QVERIFY(p.CreateAllWinObjects());
        // A guarded pointer turns null when its object is destroyed. It shows that the gadget
        // itself is gone, while the getters below show that myPrefs has noticed.
        QPointer<QLineEdit> prefix = p.prefixField();
        delete p.dialog();
        QVERIFY(!prefix);
        QVERIFY(!p.dialog());
        QVERIFY(!p.campathField());
        QVERIFY(!p.prefixField());
        QVERIFY(!p.useButton());
        {
            testsupport::RequesterRecorder rec;
            QVERIFY(!p.checkEingabe()); // the record's empty drawers, not a gone gadget
            QCOMPARE(rec.seen.size(), size_t(1));
        }
        // Building again on the same myPrefs must work after a deletion from outside. The orderly
        // way down through DestroyAllWinObjects must then end in the same state, with getters that
        // give null.
        QVERIFY(p.CreateAllWinObjects());
        QVERIFY(p.dialog());
        QVERIFY(p.prefixField());
        p.DestroyAllWinObjects();
        QVERIFY(!p.dialog());
        QVERIFY(!p.winsizeField());
    }

    // The check looks at the gadgets; only the first failing rule speaks.
    void checkEingabe_data()
    {
        QTest::addColumn<bool>("cam");
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("message"); // empty: passes
        const QString cam = tx(STR_TX_MissingCamPath);
        const QString dl = tx(STR_TX_MissingDownloadPath);
        const QString pre = tx(STR_TX_WrongPrefix);
        QTest::newRow("all set") << true << true << "ABC"
                                 << "";
        QTest::newRow("empty prefix") << true << true << ""
                                      << "";
        // A prefix is either empty or exactly 3 characters long. Lengths 1 and 2 are refused here;
        // longer ones do not arise, as the field takes no more than 3.
        QTest::newRow("prefix of 1") << true << true << "A" << pre;
        QTest::newRow("prefix of 2") << true << true << "AB" << pre;
        QTest::newRow("no camera drawer") << false << true << "ABC" << cam;
        QTest::newRow("no download drawer") << true << false << "ABC" << dl;
        // Three rules are broken at once and one message is expected, that of the camera drawer.
        // This fixes that the camera drawer is looked at before the other two.
        QTest::newRow("both empty, bad prefix") << false << false << "A" << cam;
    }
    void checkEingabe()
    {
        QFETCH(bool, cam);
        QFETCH(bool, download);
        QFETCH(QString, prefix);
        QFETCH(QString, message);
        myPrefs p;
        QVERIFY(p.CreateAllWinObjects());
        // The values go into the gadgets while the record stays empty. A check that read the
        // record would find no drawers and refuse the rows that are to pass.
        p.campathField()->setDrawer(cam ? drawerA : QString());
        p.downloadpathField()->setDrawer(download ? drawerB : QString());
        p.prefixField()->setText(prefix);
        testsupport::RequesterRecorder rec;
        // The message serves as the expected result too: an empty one means that the check returns
        // true and shows nothing.
        QCOMPARE(p.checkEingabe(), message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(rec.seen.empty());
            return;
        }
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(QString::fromStdString(rec.seen[0].body), message);
        QCOMPARE(rec.seen[0].buttons, std::string(tx(STR_TX_Ok)));
    }

    // A typed camera path needs a volume part and a folder; a refused one keeps the dialog
    // open with a requester that says so, and the record as it was.
    void typedCameraPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("volume and folder") << "CAM:DCIM/100PHOTO" << true;
        QTest::newRow("volume with a blank") << "Karte 1:DCIM" << true;
        // The longest volume name that is taken, 30 characters. The last row has 31 and is
        // refused, so the two together fix the limit.
        QTest::newRow("volume of 30") << QString(30, 'V') + ":DCIM" << true;
        // The letter stands for drawerA, put in by the test because the path is known at run time.
        // A full host path is taken although it names no volume.
        QTest::newRow("host folder") << "A" << true;
        QTest::newRow("no colon") << "CAM" << false;
        QTest::newRow("folder only") << "DCIM/100PHOTO" << false;
        QTest::newRow("no folder") << "CAM:" << false;
        QTest::newRow("no volume") << ":DCIM" << false;
        // Both parts are there, but the text before the colon is "DCIM/CAM", and a volume name may
        // not contain a slash.
        QTest::newRow("slash before the colon") << "DCIM/CAM:100" << false;
        QTest::newRow("volume of 31") << QString(31, 'V') + ":DCIM" << false;
    }
    void typedCameraPath()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        if (typed == "A")
            typed = drawerA;
        myPrefs p;
        // A value that no row types. If a refused path reached the record, the last comparison
        // would find it changed.
        std::strcpy(p.getCampath(), "OLD:DCIM");
        testsupport::RequesterRecorder rec;
        std::vector<std::function<void()>> steps{[&] {
            p.campathField()->lineEdit()->clear();
            // The text is typed key by key, as setDrawer would go past whatever the field does
            // with single keys.
            QTest::keyClicks(p.campathField()->lineEdit(), typed);
            // The download drawer has to be set as well, or the check would refuse a good camera
            // path for a reason that is not under test.
            p.downloadpathField()->setDrawer(drawerB);
            p.useButton()->click();
        }};
        // A refused path leaves the dialog open, so a second step must close it. After an accepted
        // path no dialog would be left for that step to work on.
        if (!taken)
            steps.push_back([&] {
                QCOMPARE(p.campathField()->drawer(), typed); // kept for mending
                p.cancelButton()->click();
            });
        const bool ok = runWith(p, steps);
        QCOMPARE(ok, taken);
        if (taken) {
            QVERIFY(rec.seen.empty());
            QCOMPARE(QString::fromUtf8(p.getCampath()), typed);
            return;
        }
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, std::string(tx(STR_TX_Err_CamPathForm)));
        QCOMPARE(p.getCampath(), "OLD:DCIM");
    }

    // Path separators and characters beyond the record's 3 bytes cannot be typed.
    void prefixInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letters") << "IMG"
                                 << "IMG";
        // The field is full after "ABC", so the keys D and E have no effect.
        QTest::newRow("too long") << "ABCDE"
                                  << "ABC";
        // The refused key is dropped alone and typing goes on: A, then nothing for the slash, then
        // B and C.
        QTest::newRow("slash") << "A/BC"
                               << "ABC";
        QTest::newRow("colon") << "A:BC"
                               << "ABC";
        // An umlaut takes two bytes in UTF-8. If it were let in, three characters such as "AÄB"
        // would need 4 bytes, one more than the record has.
        QTest::newRow("umlaut") << QString::fromUtf8("AÄBC") << "ABC";
    }
    void prefixInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        myPrefs p;
        QVERIFY(p.CreateAllWinObjects());
        // Real key presses are needed here, because setText() does not ask a validator.
        QTest::keyClicks(p.prefixField(), typed);
        QCOMPARE(p.prefixField()->text(), shown);
    }

    // Every pending input is handled, also after a decision.
    void pendingInputs_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<bool>("camSet");
        QTest::addColumn<int>("state");
        // The expected states are 0 for accepted, -1 for cancelled and 1 for a dialog that stays
        // open. With two clicks the later one decides: "SC" gives -1 and "CS" gives 0.
        QTest::newRow("save") << "S" << true << 0;
        QTest::newRow("cancel") << "C" << true << -1;
        QTest::newRow("save then cancel") << "SC" << true << -1;
        QTest::newRow("cancel then save") << "CS" << true << 0;
        QTest::newRow("save refused") << "S" << false << 1;
    }
    void pendingInputs()
    {
        QFETCH(QString, clicks);
        QFETCH(bool, camSet);
        QFETCH(int, state);
        myPrefs p;
        QVERIFY(p.CreateAllWinObjects());
        p.campathField()->setDrawer(camSet ? drawerA : QString());
        p.downloadpathField()->setDrawer(drawerB);
        testsupport::RequesterRecorder rec;
        // All clicks are made before the one call of HandleWinMsg, so they wait together and that
        // call has to work through them in their order.
        for (QChar c : clicks)
            (c == 'S' ? p.useButton() : p.cancelButton())->click();
        QCOMPARE(int(p.HandleWinMsg(1)), state);
        QCOMPARE(rec.seen.size(), size_t(camSet ? 0 : 1));
    }

    void acceptTakesEveryGadget()
    {
        myPrefs p;
        const bool ok = runWith(p, {[&] {
                                    p.campathField()->setDrawer(drawerA);
                                    // A detour through the parent folder: the text ends in
                                    // "/download/../download" and names drawerB itself. The record
                                    // must hold the short form.
                                    p.downloadpathField()->setDrawer(drawerB + "/../download");
                                    p.prefixField()->setText("KAM");
                                    p.offsetField()->setValue(250);
                                    p.delpicField()->setChecked(true);
                                    choose(p.selectField(), tx(STR_TX_Date_Yesterday));
                                    choose(p.winposField(), tx(STR_TX_WinposLefttop));
                                    choose(p.winsizeField(), tx(STR_TX_WinsizeSave));
                                    QTest::mouseClick(p.useButton(), Qt::LeftButton);
                                }});
        QVERIFY(ok);
        // A closed dialog is hidden, not deleted, so its pointer may still be used here and the
        // same myPrefs can run it again below.
        QVERIFY(!p.dialog()->isVisible());
        QCOMPARE(QString::fromUtf8(p.getCampath()), drawerA);
        QCOMPARE(QString::fromUtf8(p.GetData()->downloadpath), drawerB); // resolved
        QCOMPARE(p.getPrefix(), "KAM");
        QCOMPARE(p.getOffset(), 250L);
        QCOMPARE(p.GetData()->delpic, uint8_t(1));
        QCOMPARE(p.getSelect(), long(SELECT_yesterday));
        QCOMPARE(p.GetData()->winpos, int32_t(WINPOS_lefttop));
        QCOMPARE(p.GetData()->winsize, int32_t(WINSIZE_save));
        // "_Speichern" wrote the file at once
        QCOMPARE(testsupport::readFile(PREFS_FILE_NAME), recordBytes(p));
        QVERIFY(!p.isChanged());

        // reopened: the values accepted before
        bool shown = false;
        // The flag is set after the last comparison. It stays false if the step did not run or one
        // of its checks failed; the false result of runWith alone could not tell that from a
        // proper cancel.
        QVERIFY(!runWith(p, {[&] {
                             QCOMPARE(p.campathField()->drawer(), drawerA);
                             QCOMPARE(p.downloadpathField()->drawer(), drawerB);
                             QCOMPARE(p.prefixField()->text(), QString("KAM"));
                             QCOMPARE(p.offsetField()->value(), 250);
                             QVERIFY(p.delpicField()->isChecked());
                             QCOMPARE(p.selectField()->currentIndex(), int(SELECT_yesterday));
                             QCOMPARE(p.winposField()->currentIndex(), int(WINPOS_lefttop));
                             QCOMPARE(p.winsizeField()->currentIndex(), int(WINSIZE_save));
                             shown = true;
                             p.cancelButton()->click();
                         }}));
        QVERIFY(shown);
    }

    void cancelChangesNothing()
    {
        myPrefs p;
        std::strcpy(p.getCampath(), "CAM:DCIM");
        std::strcpy(p.GetData()->downloadpath, "Work:Fotos");
        p.GetData()->offset = -5;
        // The image of the whole record is taken before the dialog opens, so the comparison
        // afterwards also covers fields that the step leaves alone.
        const std::string before = recordBytes(p);
        const bool ok = runWith(p, {[&] {
                                    p.campathField()->setDrawer(drawerA);
                                    p.prefixField()->setText("XYZ");
                                    p.offsetField()->setValue(77);
                                    p.delpicField()->setChecked(true);
                                    choose(p.selectField(), tx(STR_TX_SelectAll));
                                    QTest::mouseClick(p.cancelButton(), Qt::LeftButton);
                                }});
        QVERIFY(!ok);
        QCOMPARE(recordBytes(p), before);
        // Neither cancelling nor opening the dialog may create a settings file.
        QVERIFY(!QFile::exists(PREFS_FILE_NAME));
        QVERIFY(!p.isChanged());
    }

    // Load and Save as the program runs them: a settings file of another kind and a failed
    // save are shown, a missing file is not.
    void loadAndSaveShowWhatFailed_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QByteArray>("file"); // the settings file before, null: none
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("shown"); // the requester's text begins so; empty: none
        // A null QByteArray means that no file is made. The test asks isNull(), so a row with an
        // empty but existing file could be added beside it.
        QTest::newRow("no file") << false << QByteArray() << false << "";
        QTest::newRow("another kind of file")
            << false << QByteArray(656, 'x') << false << QString::fromUtf8(tx(STR_TX_Err_PrefsFileWrongTyp));
        QTest::newRow("saved") << true << QByteArray() << true << "";
        // Save returns true here too, so its result does not tell whether the file was written:
        // the requester tells it. The EACCES given to the rename appears in the text as number
        // 223.
        QTest::newRow("the rename fails")
            << true << QByteArray() << true << "Prefs-Datei kann nicht gespeichert werden !\n(Fehler 223: ";
    }
    void loadAndSaveShowWhatFailed()
    {
        QFETCH(bool, saving);
        QFETCH(QByteArray, file);
        QFETCH(bool, result);
        QFETCH(QString, shown);
        if (!file.isNull())
            QVERIFY(testsupport::writeFile(PREFS_FILE_NAME, file.toStdString()));
        myPrefs p;
        testsupport::RequesterRecorder rec;
        bool got = false;
        {
            testsupport::FaultInjector faults;
            // The fault is set for each row that expects a requester, thus also for the file of
            // another kind. That row loads, and its requester comes from the contents of the file.
            if (!shown.isEmpty())
                faults.failAt(testsupport::CallKind::Rename, 1, EACCES);
            got = saving ? p.Save() : p.Load();
        }
        QCOMPARE(got, result);
        QCOMPARE(rec.seen.size(), size_t(shown.isEmpty() ? 0 : 1));
        if (shown.isEmpty())
            return;
        // The start of the text is compared and the rest left open. When the check fails, the
        // whole text is printed.
        QVERIFY2(QString::fromStdString(rec.seen[0].body).startsWith(shown), rec.seen[0].body.c_str());
        QCOMPARE(rec.seen[0].buttons, std::string(tx(STR_TX_Ok)));
    }

    // An accepted dialog whose file cannot be written keeps the record marked as changed,
    // so that the program's end tries again.
    void failedSaveOnAcceptStaysChanged()
    {
        myPrefs p;
        testsupport::RequesterRecorder rec;
        // a drawer that is not empty where the temporary file goes: none can be made
        QVERIFY(QDir().mkdir(QStringLiteral("Bildfuchs.prefs.tmp")));
        QVERIFY(testsupport::writeFile("Bildfuchs.prefs.tmp/x", "x"));
        const bool ok = runWith(p, {[&] {
                                    p.campathField()->setDrawer(drawerA);
                                    p.downloadpathField()->setDrawer(drawerB);
                                    p.useButton()->click();
                                }});
        // The accept stands although the file could not be written: the caller gets true, and the
        // failure shows in the requester and in the mark.
        QVERIFY(ok);
        QCOMPARE(rec.seen.size(), size_t(1));
        QVERIFY(
            QString::fromStdString(rec.seen[0].body).startsWith("Prefs-Datei kann nicht gespeichert werden"));
        QVERIFY(!QFile::exists(PREFS_FILE_NAME));
        // The mark is what a later save goes by. Once the obstacle is removed, Save writes the
        // file and takes the mark away; clearing it after the failed attempt would have lost the
        // new values at the program's end.
        QVERIFY(p.isChanged());
        QVERIFY(QDir(QStringLiteral("Bildfuchs.prefs.tmp")).removeRecursively());
        QVERIFY(p.Save());
        QVERIFY(!p.isChanged());
        QCOMPARE(testsupport::readFile(PREFS_FILE_NAME), recordBytes(p));
    }

    // Escape is a press of "_Abbrechen".
    void escapeCancels()
    {
        myPrefs p;
        p.GetData()->offset = 3;
        const bool ok = runWith(p, {[&] {
                                    p.offsetField()->setValue(4);
                                    // The key goes to the dialog, not to a button, as when the
                                    // user presses Escape anywhere in the window.
                                    QTest::keyClick(p.dialog(), Qt::Key_Escape);
                                }});
        QVERIFY(!ok);
        QCOMPARE(p.getOffset(), 3L);
    }

    // Works in two steps because the first click is refused. The second step then finds the same
    // dialog still open with the entered value in it, adds the missing drawer and accepts.
    void emptyCameraDrawerKeepsTheDialogOpen()
    {
        myPrefs p;
        // The download drawer comes from the record, so the camera drawer is the one thing missing
        // and the expected message is certain.
        std::strcpy(p.GetData()->downloadpath, drawerB.toUtf8().constData());
        testsupport::RequesterRecorder rec;
        const bool ok = runWith(p, {[&] {
                                        p.offsetField()->setValue(9);
                                        p.useButton()->click();
                                    },
                                    [&] {
                                        QCOMPARE(rec.seen.size(), size_t(1));
                                        QCOMPARE(rec.seen[0].body, std::string(tx(STR_TX_MissingCamPath)));
                                        QCOMPARE(p.getOffset(), 0L); // not taken yet
                                        QCOMPARE(p.offsetField()->value(), 9);
                                        p.campathField()->setDrawer(drawerA);
                                        p.useButton()->click();
                                    }});
        QVERIFY(ok);
        // The count is still 1, so the second click passed the check without another requester.
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(p.getOffset(), 9L);
        QCOMPARE(QString::fromUtf8(p.getCampath()), drawerA);
    }

    // A drawer whose name cannot fit 300 characters is never stored cut: the record keeps
    // the drawer it had.
    void tooLongDrawerKeepsTheRecord()
    {
        QString deep = QFileInfo(tmp.path()).canonicalFilePath();
        // Eight folders of 40 letters with their slashes make 328 characters, so the path passes
        // 300 wherever the temporary folder lies, while each single name stays short enough for
        // the file system.
        for (int i = 0; i < 8; ++i)
            deep += "/" + QString(40, QChar('a' + i));
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(deep.size() > 300);
        myPrefs p;
        std::strcpy(p.getCampath(), "CAM:DCIM");
        // The dialog is accepted all the same, and the download drawer beside the long one is
        // taken as usual.
        QVERIFY(runWith(p, {[&] {
                            p.campathField()->setDrawer(deep);
                            p.downloadpathField()->setDrawer(drawerB);
                            p.useButton()->click();
                        }}));
        QCOMPARE(p.getCampath(), "CAM:DCIM");
        QCOMPARE(QString::fromUtf8(p.GetData()->downloadpath), drawerB);
    }

    // CTRL-C accepts without the check.
    void breakAcceptsWithoutCheck()
    {
        myPrefs p;
        testsupport::RequesterRecorder rec;
        const bool ok = runWith(p, {[&] {
                                    p.prefixField()->setText("AB");
                                    p.offsetField()->setValue(-42);
                                    // At this moment both drawers are empty and the prefix has 2
                                    // characters, each of which the check refuses. The result can
                                    // be true because the break goes round it.
                                    p.breakSignal();
                                }});
        QVERIFY(ok);
        QVERIFY(rec.seen.empty());
        QCOMPARE(p.getPrefix(), "AB");
        QCOMPARE(p.getOffset(), -42L);
        QCOMPARE(p.getCampath()[0], '\0');
        // taken without the check: nothing is written, nor marked for the end
        QVERIFY(!QFile::exists(PREFS_FILE_NAME));
        QVERIFY(!p.isChanged());
        p.breakSignal(); // closed: nothing happens
        QVERIFY(!p.dialog()->isVisible());
    }

    void offsetRange_data()
    {
        QTest::addColumn<int>("entered");
        QTest::addColumn<long>("stored");
        QTest::newRow("lowest") << -9999 << -9999L;
        QTest::newRow("highest") << 9999 << 9999L;
        // The field itself limits the value: -10000 becomes -9999 and 123456 becomes 9999 before
        // the record takes it.
        QTest::newRow("below") << -10000 << -9999L;
        QTest::newRow("above") << 123456 << 9999L;
    }
    void offsetRange()
    {
        QFETCH(int, entered);
        QFETCH(long, stored);
        myPrefs p;
        QVERIFY(runWith(p, {[&] {
                            p.offsetField()->setValue(entered);
                            // Ending by a break spares the test the drawers that the button would
                            // ask for.
                            p.breakSignal();
                        }}));
        QCOMPARE(p.getOffset(), stored);
    }

    void typedOffsetStaysInRange()
    {
        myPrefs p;
        QVERIFY(p.CreateAllWinObjects());
        QSpinBox* box = p.offsetField();
        // The selection makes the typed keys replace the old number instead of adding to it.
        box->selectAll();
        QTest::keyClicks(box, "99999");
        // interpretText() turns the typed text into the value at once, which otherwise may wait
        // until the field loses the focus.
        box->interpretText();
        // This fixes the upper bound alone and leaves open what becomes of the surplus digit. The
        // second half shows that the lowest value can be typed, including its leading minus sign.
        QVERIFY(box->value() <= 9999);
        box->selectAll();
        QTest::keyClicks(box, "-9999");
        box->interpretText();
        QCOMPARE(box->value(), -9999);
    }

    // A mode value the choices do not offer shows the first entry; cancel keeps it.
    void unknownModeShowsFirstEntry()
    {
        myPrefs p;
        // The choices have the indexes 0 to 3, so 7 lies beyond the end and the -3 below lies
        // before the start. Handed on unchanged, neither would select the first entry.
        p.GetData()->select = 7;
        p.GetData()->winpos = -3;
        QVERIFY(!runWith(p, {[&] {
                             QCOMPARE(p.selectField()->currentIndex(), 0);
                             QCOMPARE(p.winposField()->currentIndex(), 0);
                             p.cancelButton()->click();
                         }}));
        QCOMPARE(p.getSelect(), 7L);
    }
};

// Makes the main function with an application object, which widgets need before they are created.
// The class stands in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestPrefsDialog)
#include "test_prefsdialog.moc"
