// The command line, the settings folder and the real program's start.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

#include "core/frame/args.h"
#include "core/frame/catalog.h"
#include "core/prefs/prefsfile.h"
#include "core/frame/globals.h"
#include "app/startup.h"
#include "platform/doserror.h"
#include "support/testsupport.h"
#include "testconfig.h"

namespace {

// The data rows keep arguments as a QStringList, while chooseStart takes std::string words. An
// empty word stays an element of its own, which the row that passes DEBUG followed by an empty
// argument needs.
std::vector<std::string> words(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& w : list)
        out.push_back(w.toStdString());
    return out;
}

// Runs chooseStart and returns what it wrote to its output stream.
std::string runChoice(const std::vector<std::string>& args, StartChoice& choice)
{
    std::FILE* out = std::tmpfile();
    choice = chooseStart(args, "Bildfuchs", out);
    std::string text;
    // The stream stands at its end after chooseStart has written to it, so reading without going
    // back would meet EOF at once. C also demands a reposition or flush between writing and
    // reading one stream.
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

// BILDFUCHS_TEST_BINARY_DIR overrides the folder compiled in as BF_BINARY_DIR. Unset and empty
// count the same, because qgetenv returns an empty array for both.
QString binaryPath()
{
    QByteArray dir = qgetenv("BILDFUCHS_TEST_BINARY_DIR");
    return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray(BF_BINARY_DIR) : dir) + "/Bildfuchs";
}

// exitCode keeps -1 for a run that gave no exit code of its own: not started, timed out or
// crashed. Tests expecting 0 or 10 therefore fail on it.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the program to its end and collects both streams. The default arguments are evaluated at
// each call, so a changed environment is seen by the next run.
Run runBinary(const QStringList& args,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
              const QString& program = binaryPath())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // waitForFinished is false on a timeout and also when the program could not be started. The
    // process is then killed and waited for, so that p is not destroyed while its child still
    // runs, and the untouched Run with -1 and empty streams goes back.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode() means something only after a normal exit. A child ended by a signal, as an abort
    // does, is reported as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The whole output of --version: two lines, each with its newline. commandLine() and binary()
// compare it exactly, so a text added to that output has to be added here as well.
const char kVersionLines[] = "Bildfuchs 1.02 (19.04.2026)\n© 2026 The Bildfuchs developers\n";

} // namespace

// Qt Test calls each private slot as a test. A slot whose name ends in _data only fills the table
// for the slot it is named after, which then runs once per row and reads the row with QFETCH. The
// QVERIFY, QCOMPARE and QSKIP macros return from the slot, so cleanup has to come before them or
// sit in a destructor.
class TestFrameStartup : public QObject {
    Q_OBJECT

private slots:
    // Without any display: one clear line on standard error and the exit code of a window
    // that cannot be opened, never the toolkit's abort.
    void noDisplay()
    {
        QTemporaryDir cwd;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All three have to go: QT_QPA_PLATFORM left at a value such as offscreen would let the
        // program start without a display, and the case would not arise.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("XDG_CONFIG_HOME", cwd.path());
        const Run r = runBinary({}, env);
        // The expected 0 also rules out an abort, which runBinary reports as -1.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.startsWith("Bildfuchs: ") && r.err.contains("DISPLAY"), r.err.constData());
    }

    // The catalog is opened once the command line is read: with DEBUG, a line it leaves out
    // is traced once, and its other lines are used.
    void catalogLineLeftOutIsTraced()
    {
        if (!QFileInfo::exists(binaryPath()))
            QSKIP("the program is not built");
        QTemporaryDir dir;
        const QString program = dir.filePath("Bildfuchs");
        // The program is copied so that the test's catalogs folder can lie beside it without
        // touching the build folder.
        QVERIFY(QFile::copy(binaryPath(), program));
        QVERIFY(QDir(dir.path()).mkpath("catalogs/xx"));
        // The two lines are followed to different places: 1085 must be refused and named in the
        // trace, while 1141 must turn up on standard error as the text for the missing display.
        // That second check shows that one refused line does not discard the rest of the catalog.
        QVERIFY(testsupport::writeFile(dir.filePath("catalogs/xx/Bildfuchs.catalog").toStdString(),
                                       "1085 |\n1141 No display here.\n"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // The value is the name of the folder made under catalogs above, so the lookup finds this
        // catalog.
        env.insert("LANGUAGE", "xx");
        env.insert("XDG_CONFIG_HOME", dir.path());
        const Run r = runBinary({"DEBUG=1"}, env, program);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray("Bildfuchs: No display here.\n"));
        QCOMPARE(r.out.count("Bildfuchs: catalog text 1085 ignored: a button without a label\n"), 1);
        // The check before counts the full line; this one counts its common beginning, so that no
        // other catalog line may have been traced either.
        QCOMPARE(r.out.count("catalog text"), 1);
    }

    // Rows with run false end the program: exit code 0 where information was asked for, 10 for a
    // bad command line. An ioErr of 0 means that the error code is not compared, and an empty
    // output means that nothing may be printed.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("run");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<long>("debug");
        QTest::addColumn<long>("ioErr");
        QTest::addColumn<QString>("output"); // a part of what is printed

        QTest::newRow("none") << QStringList{} << true << 0 << 0L << 0L << "";
        QTest::newRow("DEBUG=1") << QStringList{"DEBUG=1"} << true << 0 << 1L << 0L << "";
        QTest::newRow("DEBUG 1") << QStringList{"DEBUG", "1"} << true << 0 << 1L << 0L << "";
        // The keyword is accepted in any case, and its value counts only as empty or not: yes and
        // on give 1 just as 1 does.
        QTest::newRow("debug=yes") << QStringList{"debug=yes"} << true << 0 << 1L << 0L << "";
        QTest::newRow("DeBuG value") << QStringList{"DeBuG", "on"} << true << 0 << 1L << 0L << "";
        // An empty value still counts as given. It turns debugging off without the
        // missing-argument error that a bare DEBUG brings.
        QTest::newRow("DEBUG= is off") << QStringList{"DEBUG="} << true << 0 << 0L << 0L << "";
        QTest::newRow("DEBUG '' is off") << QStringList{"DEBUG", ""} << true << 0 << 0L << 0L << "";
        QTest::newRow("DEBUG without value")
            << QStringList{"DEBUG"} << false << 10 << 0L << long(platform::ERROR_REQUIRED_ARG_MISSING) << "";
        QTest::newRow("FOO") << QStringList{"FOO"} << false << 10 << 0L << long(platform::ERROR_TOO_MANY_ARGS)
                             << "";
        QTest::newRow("FOO=1") << QStringList{"FOO=1"} << false << 10 << 0L
                               << long(platform::ERROR_TOO_MANY_ARGS) << "";
        QTest::newRow("DEBUG=1 FOO") << QStringList{"DEBUG=1", "FOO"} << false << 10 << 0L
                                     << long(platform::ERROR_TOO_MANY_ARGS) << "";
        // The first DEBUG takes the only place in the template, so the second is one argument too
        // many rather than a new value for the first.
        QTest::newRow("DEBUG twice") << QStringList{"DEBUG=1", "DEBUG=2"} << false << 10 << 0L
                                     << long(platform::ERROR_TOO_MANY_ARGS) << "";
        // The keyword has to match as a whole; a word that merely begins with DEBUG is refused
        // like any unknown one.
        QTest::newRow("DEBUGX=1") << QStringList{"DEBUGX=1"} << false << 10 << 0L
                                  << long(platform::ERROR_TOO_MANY_ARGS) << "";
        QTest::newRow("?") << QStringList{"?"} << false << 0 << 0L << 0L << "DEBUG/K\n";
        QTest::newRow("--help") << QStringList{"--help"} << false << 0 << 0L << 0L << "Usage: Bildfuchs";
        QTest::newRow("--version") << QStringList{"--version"} << false << 0 << 0L << 0L
                                   << QString::fromUtf8(kVersionLines);
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, run);
        QFETCH(int, exitCode);
        QFETCH(long, debug);
        QFETCH(long, ioErr);
        QFETCH(QString, output);

        StartChoice choice;
        std::string printed = runChoice(words(args), choice);
        QCOMPARE(choice.run, run);
        QCOMPARE(choice.exitCode, exitCode);
        QCOMPARE(choice.debug, debug);
        if (ioErr)
            QCOMPARE(platform::IoErr(), ioErr);
        // Empty output gets its own branch because contains() with an empty string is true for any
        // text. The bad command lines come here too: chooseStart writes nothing for them to this
        // stream, and binary() finds the fault line on standard error.
        if (output.isEmpty())
            QVERIFY2(printed.empty(), printed.c_str());
        else
            QVERIFY2(QString::fromStdString(printed).contains(output), printed.c_str());
        // contains() above would accept the template anywhere; for these two it has to be the
        // first line.
        if (args == QStringList{"?"} || args == QStringList{"--help"})
            QVERIFY(QString::fromStdString(printed).startsWith("DEBUG/K\n"));
        if (args == QStringList{"--version"})
            QCOMPARE(QString::fromStdString(printed), output);
    }

    void versionText()
    {
        // gb_Version begins with a NUL byte, so read as a C string from its start it would be
        // empty. The next check therefore starts at the second byte and compares 34 characters,
        // which is the cookie text with its newline.
        QCOMPARE(gb_Version[0], '\0');
        QCOMPARE(QByteArray(gb_Version + 1).left(34), QByteArray("$VER: Bildfuchs 1.02 (19.04.2026)\n"));
        // The leading :: is needed because this slot has the same name and hides the global
        // function inside the class.
        QCOMPARE(QByteArray(::versionText()), QByteArray("Bildfuchs 1.02 (19.04.2026)"));
        QCOMPARE(QByteArray(makerText()), QByteArray("© 2026 The Bildfuchs developers"));
        QCOMPARE(QByteArray(gb_ArgTemplate), QByteArray("DEBUG/K"));
    }

    // The rows fix the order of choice: the program's folder if it can be written to or already
    // holds a settings file, then an absolute XDG folder, then the one under HOME, and the
    // program's folder again when nothing else is left.
    void settingsFolder_data()
    {
        QTest::addColumn<QString>("prog");   // "writable", "missing", "ro", "ro+prefs"
        QTest::addColumn<QString>("xdg");    // "" unset, "rel" relative, "abs" a temp folder
        QTest::addColumn<QString>("home");   // "" unset, "abs" a temp folder
        QTest::addColumn<QString>("expect"); // "prog", "xdg", "home"

        QTest::newRow("writable program folder") << "writable"
                                                 << "abs"
                                                 << "abs"
                                                 << "prog";
        QTest::newRow("missing folder, XDG") << "missing"
                                             << "abs"
                                             << "abs"
                                             << "xdg";
        QTest::newRow("missing folder, HOME") << "missing"
                                              << ""
                                              << "abs"
                                              << "home";
        QTest::newRow("relative XDG ignored") << "missing"
                                              << "rel"
                                              << "abs"
                                              << "home";
        // With neither variable set the program's folder is returned although it does not exist,
        // so the caller gets a path in this case too.
        QTest::newRow("nothing else") << "missing"
                                      << ""
                                      << ""
                                      << "prog";
        QTest::newRow("read-only folder, XDG") << "ro"
                                               << "abs"
                                               << "abs"
                                               << "xdg";
        // A settings file already there outweighs the folder being read-only: the same mount
        // without the file gives the XDG folder in the row above.
        QTest::newRow("read-only folder with prefs") << "ro+prefs"
                                                     << "abs"
                                                     << "abs"
                                                     << "prog";
    }

    void settingsFolder()
    {
        QFETCH(QString, prog);
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QString, expect);

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string base = tmp.path().toStdString();
        std::string progDir = base + "/prog";
        if (prog == "writable") {
            QVERIFY(QDir().mkpath(QString::fromStdString(progDir)));
        } else if (prog.startsWith("ro")) {
            std::string why;
            // Permission bits would not stop a test run as root, a read-only mount does. The
            // private namespace keeps that mount out of the rest of the system; where none can be
            // had, the row is skipped.
            if (!testsupport::enterMountNamespace(&why))
                QSKIP(("needs a private mount namespace for a read-only folder: " + why).c_str());
            QVERIFY(testsupport::mountTmpfs(progDir, "size=64k"));
            // The file has to be written while the tmpfs is still writable, so the remount to
            // read-only comes last.
            if (prog == "ro+prefs")
                QVERIFY(testsupport::writeFile(progDir + "/Bildfuchs.prefs", "FORM"));
            QVERIFY(mount(nullptr, progDir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        }
        const std::string xdgDir = xdg == "abs" ? base + "/xdg" : xdg == "rel" ? "xdg-relative" : "";
        const std::string homeDir = home == "abs" ? base + "/home" : "";

        // A null pointer stands for an unset variable, as getenv would return it. For the row with
        // HOME only, xdgDir is empty and null is passed in its place.
        std::string got = chooseSettingsDir(progDir, xdg.isEmpty() ? nullptr : xdgDir.c_str(),
                                            home.isEmpty() ? nullptr : homeDir.c_str());
        // Unmounted before the comparisons, since a failing one returns at once and would leave a
        // mount inside the temporary folder that tmp has to remove.
        if (prog.startsWith("ro"))
            testsupport::unmount(progDir);

        // The program's folder is used as it is, while the other two get a subfolder: base/xdg
        // becomes base/xdg/bildfuchs, and base/home becomes base/home/.config/bildfuchs.
        std::string want = expect == "prog"  ? progDir
                           : expect == "xdg" ? xdgDir + "/bildfuchs"
                                             : homeDir + "/.config/bildfuchs";
        QCOMPARE(QString::fromStdString(got), QString::fromStdString(want));
        if (expect != "prog")
            QVERIFY2(QFileInfo(QString::fromStdString(want)).isDir(), "the settings folder is created");
        // The relative value would resolve against the working directory, so this shows that it
        // was not even tried by creating a folder there.
        QVERIFY(!QFileInfo::exists("xdg-relative"));
    }

    // The real program: version text, and a bad command line stops with one fault line.
    void binary_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out"); // exact standard output, or "*" for any non-empty
        QTest::addColumn<int>("errLines");   // lines on standard error

        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray(kVersionLines) << 0;
        QTest::newRow("?") << QStringList{"?"} << 0 << QByteArray("*") << 0;
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("*") << 0;
        QTest::newRow("FOO") << QStringList{"FOO"} << 10 << QByteArray() << 1;
        QTest::newRow("DEBUG") << QStringList{"DEBUG"} << 10 << QByteArray() << 1;
    }

    void binary()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(int, errLines);
        if (!QFileInfo::exists(binaryPath()))
            QSKIP("the program is not built");

        Run r = runBinary(args);
        QCOMPARE(r.exitCode, exitCode);
        // The star stands for more than any text: the output has to begin with the argument
        // template. Other rows compare standard output exactly, so the bad command lines must
        // leave it empty.
        if (out == "*")
            QVERIFY(r.out.startsWith("DEBUG/K\n"));
        else
            QCOMPARE(r.out, out);
        QCOMPARE(int(r.err.count('\n')), errLines);
        if (errLines) {
            QVERIFY2(r.err.startsWith("Bildfuchs: "), r.err.constData());
            // "Bildfuchs: " has 11 characters and the newline makes 12, so a size above 12 means
            // at least one character of message between them.
            QVERIFY2(r.err.size() > 12, "the fault line has a text");
        }
    }

    // Qt's own texts follow the language the catalog lookup chose: with LANG=de the built-in
    // German texts, and Qt's German translation is installed beside them.
    void qtTextsInTheChosenLanguage_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("cancel"); // Qt's "Cancel" once installed; empty: none to install
        QTest::newRow("LANG=de") << QByteArray("de") << "de" << QString::fromUtf8("Abbrechen");
        // Only the encoding is dropped from the chosen language: de_AT.UTF-8 becomes de_AT. The
        // German Qt texts are still expected for it.
        QTest::newRow("LANG=de_AT.UTF-8")
            << QByteArray("de_AT.UTF-8") << "de_AT" << QString::fromUtf8("Abbrechen");
        QTest::newRow("no language: the built-in German")
            << QByteArray("C") << "de" << QString::fromUtf8("Abbrechen");
    }
    void qtTextsInTheChosenLanguage()
    {
        QFETCH(QByteArray, lang);
        QFETCH(QString, chosen);
        QFETCH(QString, cancel);
        const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm";
        if (!QFileInfo::exists(qm))
            QSKIP(qPrintable(qm + " is missing (Debian package qt6-translations-l10n)"));
        // Saves the four language variables and puts their values back in the destructor, so that
        // a check which returns early does not leave the row's language to the tests after it.
        struct Env {
            QByteArray names[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
            QByteArray old[4];
            Env()
            {
                for (int i = 0; i < 4; ++i)
                    old[i] = qgetenv(names[i].constData());
            }
            ~Env()
            {
                for (int i = 0; i < 4; ++i)
                    qputenv(names[i].constData(), old[i]);
            }
        } env;
        // These three take precedence over LANG in the usual locale order, so they are emptied to
        // let the row's LANG decide.
        qputenv("LANGUAGE", "");
        qputenv("LC_ALL", "");
        qputenv("LC_MESSAGES", "");
        qputenv("LANG", lang);
        std::string language;
        // Only the language name that OpenCatalog reports is wanted here, so the catalog is closed
        // at once.
        CloseCatalog(OpenCatalog("Bildfuchs.catalog", &language));
        QCOMPARE(QString::fromStdString(language), chosen);
        const std::unique_ptr<QTranslator> translator = qtTranslation(language);
        QVERIFY(translator);
        QVERIFY(QCoreApplication::installTranslator(translator.get()));
        // The text is fetched while the translator is installed, and the translator is removed
        // before the comparison that may leave the function.
        const QString got = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QCoreApplication::removeTranslator(translator.get());
        QCOMPARE(got, cancel);
        // Without a translator Qt returns the source text. Getting "Cancel" again shows that the
        // German word came from this translator and not from one installed elsewhere.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    // The program itself installs Qt's German texts with LANG=de (its trace says which file).
    void programInstallsQtTexts()
    {
        if (!QFileInfo::exists(binaryPath()))
            QSKIP("the program is not built");
        const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm";
        if (!QFileInfo::exists(qm))
            QSKIP(qPrintable(qm + " is missing (Debian package qt6-translations-l10n)"));
        // a copy of the program with its settings beside it: it starts as an icon and waits
        QTemporaryDir dir;
        const QString program = dir.filePath("Bildfuchs");
        QVERIFY(QFile::copy(binaryPath(), program));
        PrefsData settings;
        prefsDefaults(settings);
        std::strcpy(settings.campath, "CAM:DCIM");
        std::strcpy(settings.downloadpath, dir.path().toUtf8().constData());
        // A result of 0 is success; the test needs the file in place before the program starts.
        QCOMPARE(writePrefsFile(dir.filePath("Bildfuchs.prefs").toUtf8().constData(),
                                dir.filePath("Bildfuchs.prefs.tmp").toUtf8().constData(), settings),
                 0L);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "de_DE.UTF-8");
        env.insert("LANGUAGE", "");
        env.insert("LC_ALL", "");
        env.insert("LC_MESSAGES", "");
        env.insert("XDG_CONFIG_HOME", dir.path());
        env.insert("BILDFUCHS_MEDIA", dir.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(program, {"DEBUG=1"});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        // the line comes before the window; then a logout ends the program
        for (int i = 0; i < 300 && !out.contains("Qt-Texte <"); ++i) {
            // Waits at most 100 ms a round, so 300 rounds give the line about 30 seconds; output
            // that arrives earlier ends the wait at once. Chunks are appended because the line may
            // come in pieces.
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        // On Unix this sends SIGTERM, which the program has to answer by ending itself; the wait
        // below fails if it does not.
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        out += p.readAllStandardOutput();
        // The trace may name the file with symbolic links resolved or by the path Qt reports, so
        // either form passes.
        QVERIFY2(out.contains("Qt-Texte <" + QFileInfo(qm).canonicalFilePath().toLocal8Bit() + ">\n") ||
                     out.contains("Qt-Texte <" + qm.toLocal8Bit() + ">\n"),
                 out.constData());
    }

    void binaryHoldsVersionCookie()
    {
        QFile f(binaryPath());
        if (!f.open(QIODevice::ReadOnly))
            QSKIP("the program is not built");
        // The length is given because the literal begins with a NUL: without it the QByteArray
        // would be empty, and contains() would hold for any file. The 35 bytes are that NUL and
        // the 34 characters compared in versionText().
        QVERIFY(f.readAll().contains(QByteArray("\0$VER: Bildfuchs 1.02 (19.04.2026)\n", 35)));
    }
};

// The macro creates the application object before the slots run; installTranslator() fails without
// one.
QTEST_MAIN(TestFrameStartup)
#include "test_frame_startup.moc"
