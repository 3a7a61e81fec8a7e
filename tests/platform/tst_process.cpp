// Starting shell commands and the break signal descriptor.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "platform/doserror.h"
#include "platform/signals.h"
#include "platform/spawn.h"
#include "support/testsupport.h"

using namespace platform;

namespace {

// Children of this process that are zombies, from /proc/<pid>/stat.
QStringList zombieChildren()
{
    QStringList zombies;
    const QString me = QString::number(getpid());
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' '); // state, ppid, ...
        if (fields.size() > 1 && fields[1] == me.toLatin1() && fields[0] == "Z")
            zombies << pid;
    }
    return zombies;
}

bool hasNoChildren()
{
    int status;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

bool waitForContent(const std::string& path, const QByteArray& content)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (QByteArray::fromStdString(testsupport::readFile(path)) == content)
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool blocked(int sig)
{
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, sig) == 1;
}

} // namespace

class TstProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(tmp_.isValid()); }
    void shellQuoteText();
    void shellQuoteRoundTrip_data();
    void shellQuoteRoundTrip();
    void syncExitCode_data();
    void syncExitCode();
    void outputCannotBeCreated();
    void asyncLeavesNoZombie();
    void breakSignal();
    void breakSentToProcessWithOtherThreads();
    void breakWhileClosingIsDropped();
    void commandsGetAnOpenSignalMask();

private:
    std::string out(const char* name) const { return tmp_.path().toStdString() + "/" + name; }
    QTemporaryDir tmp_;
};

void TstProcess::shellQuoteText()
{
    QCOMPARE(QByteArray::fromStdString(shellQuote("it's")), QByteArray("'it'\\''s'"));
    QCOMPARE(QByteArray::fromStdString(shellQuote("")), QByteArray("''"));
}

void TstProcess::shellQuoteRoundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("blanks") << QByteArray("DCIM:100 MEDIA/IMG 0042.JPG");
    QTest::newRow("single quotes") << QByteArray("it's 'quoted'");
    QTest::newRow("double quotes") << QByteArray("say \"cheese\"");
    QTest::newRow("expansions") << QByteArray("$HOME ${PATH} $(id) `id` $((1+1))");
    QTest::newRow("operators") << QByteArray("a;b|c&d>e<f (g) {h}");
    QTest::newRow("globs") << QByteArray("*.JPG ?[a-z]~");
    QTest::newRow("backslashes") << QByteArray("a\\b\\\\c\\'");
    QTest::newRow("newline and tab") << QByteArray("line1\nline2\tend");
    QTest::newRow("option-like") << QByteArray("-n");
    QTest::newRow("utf-8") << QByteArray("Grüße_📷.jpg");
    QTest::newRow("empty") << QByteArray("");
}

void TstProcess::shellQuoteRoundTrip()
{
    QFETCH(QByteArray, text);
    const std::string file = out("quote.txt");
    const SpawnResult r = spawnShell("printf %s " + shellQuote(text.toStdString()), false, file.c_str());
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QByteArray::fromStdString(testsupport::readFile(file)), text);
}

void TstProcess::syncExitCode_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("success") << QByteArray("echo hello") << 0 << QByteArray("hello\n");
    QTest::newRow("exit code") << QByteArray("echo partial; exit 3") << 3 << QByteArray("partial\n");
    QTest::newRow("unknown command") << QByteArray("no_such_command_bildfuchs 2>/dev/null") << 127
                                     << QByteArray();
    QTest::newRow("killed by signal") << QByteArray("kill -TERM $$") << 128 + SIGTERM << QByteArray();
    QTest::newRow("stdin is empty") << QByteArray("cat; echo done") << 0 << QByteArray("done\n");
}

void TstProcess::syncExitCode()
{
    QFETCH(QByteArray, command);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    const std::string file = out("sync.txt");
    const SpawnResult r = spawnShell(command.toStdString(), false, file.c_str());
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QByteArray::fromStdString(testsupport::readFile(file)), output);
    QVERIFY(hasNoChildren());
}

void TstProcess::outputCannotBeCreated()
{
    for (bool async : {false, true}) {
        SetIoErr(0);
        const SpawnResult r = spawnShell("true", async, out("missing/drawer.txt").c_str());
        QVERIFY(!r.started);
        QCOMPARE(IoErr(), long(ERROR_OBJECT_NOT_FOUND));
    }
    QVERIFY(hasNoChildren());
}

void TstProcess::asyncLeavesNoZombie()
{
    const std::string file = out("async.txt");
    const SpawnResult quick = spawnShell("echo viewer", true, file.c_str());
    QVERIFY(quick.started);
    // The intermediate child is reaped and the shell belongs to init: nothing is ours.
    QVERIFY(hasNoChildren());
    QVERIFY(waitForContent(file, "viewer\n"));

    const SpawnResult failing = spawnShell("exit 5", true, nullptr);
    QVERIFY(failing.started); // what the command does later does not reach us
    const SpawnResult slow = spawnShell("sleep 0.3", true, nullptr);
    QVERIFY(slow.started);
    QVERIFY(hasNoChildren());
    QThread::msleep(500);
    QCOMPARE(zombieChildren(), QStringList());
    QVERIFY(hasNoChildren());
}

void TstProcess::breakSignal()
{
    QVERIFY(!blocked(SIGINT));
    QVERIFY(!blocked(SIGTERM));
    {
        BreakSignal brk;
        QVERIFY(brk.open());
        QVERIFY(brk.fd() >= 0);
        QVERIFY(blocked(SIGINT));
        QVERIFY(blocked(SIGTERM));
        QVERIFY(!brk.consume());

        for (int sig : {SIGINT, SIGTERM}) {
            QCOMPARE(raise(sig), 0); // to this thread, which blocks it
            pollfd p{brk.fd(), POLLIN, 0};
            QCOMPARE(poll(&p, 1, 3000), 1);
            // the kind is told apart: CTRL-C and a logout mean different things
            QCOMPARE(brk.consume(), sig == SIGTERM ? platform::BREAK_TERMINATE : platform::BREAK_INTERRUPT);
            QCOMPARE(brk.consume(), 0);
        }
        raise(SIGINT);
        raise(SIGTERM);
        QCOMPARE(brk.consume(), platform::BREAK_INTERRUPT | platform::BREAK_TERMINATE);
        raise(SIGINT); // still pending when the object goes away: drained, not fatal
    }
    QVERIFY(!blocked(SIGINT));
    QVERIFY(!blocked(SIGTERM));
}

// In a child: default handling of the break signals (Qt Test installs handlers of its own),
// and a thread that exists before open(), running with the mask it inherited (SIGINT
// unblocked), as Qt's own threads do.
class ChildWithOtherThread {
public:
    ChildWithOtherThread()
    {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGINT, &dfl, nullptr);
        sigaction(SIGTERM, &dfl, nullptr);
        other_ = std::thread([this] {
            running_ = true;
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (!running_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ChildWithOtherThread()
    {
        stop_ = true;
        other_.join();
    }
    ChildWithOtherThread(const ChildWithOtherThread&) = delete;
    ChildWithOtherThread& operator=(const ChildWithOtherThread&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread other_;
};

// A break sent to the process must arrive on the descriptor instead of killing the program.
static int breakWithOtherThreadChild()
{
    ChildWithOtherThread child;
    int failures = 0;
    {
        BreakSignal brk;
        if (!brk.open())
            failures = 10;
        for (int sig : {SIGINT, SIGTERM}) {
            kill(getpid(), sig); // to the process, as the terminal's CTRL-C
            // The descriptor may wake while the signal is pending for the process and find
            // nothing, when the other thread takes it first and hands it on: wait for it.
            int kinds = 0;
            for (int tries = 0; tries < 30 && kinds == 0; ++tries) {
                pollfd p{brk.fd(), POLLIN, 0};
                if (poll(&p, 1, 100) == 1)
                    kinds = brk.consume();
            }
            if (kinds != (sig == SIGTERM ? BREAK_TERMINATE : BREAK_INTERRUPT))
                ++failures;
        }
    }
    return failures;
}

// Runs body in a forked child; its wait status, or -1 when the child could not be made.
static int statusOfChild(int (*body)())
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(body());
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

void TstProcess::breakSentToProcessWithOtherThreads()
{
    const int status = statusOfChild(breakWithOtherThreadChild);
    QVERIFY(status != -1);
    QVERIFY2(!WIFSIGNALED(status), qPrintable(QString("killed by signal %1").arg(WTERMSIG(status))));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// A break sent as the object goes away, taken by the other thread and still being handed on
// when the forwarder is removed, is dropped: it must not reach the reader once its mask is lifted.
static int breakWhileClosingChild()
{
    ChildWithOtherThread child;
    {
        BreakSignal brk;
        if (!brk.open())
            return 10;
        kill(getpid(), SIGTERM);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // time for a late hand-on to land
    return 0;
}

void TstProcess::breakWhileClosingIsDropped()
{
    // The window is narrow: many tries make a fault show.
    int killed = 0;
    for (int i = 0; i < 300; ++i) {
        const int status = statusOfChild(breakWhileClosingChild);
        QVERIFY(status != -1);
        if (WIFSIGNALED(status))
            ++killed;
        else
            QCOMPARE(WEXITSTATUS(status), 0);
    }
    QCOMPARE(killed, 0);
}

void TstProcess::commandsGetAnOpenSignalMask()
{
    BreakSignal brk;
    QVERIFY(brk.open());
    for (bool async : {false, true}) {
        const std::string file = out(async ? "mask_async.txt" : "mask_sync.txt");
        const SpawnResult r = spawnShell("grep SigBlk /proc/self/status", async, file.c_str());
        QVERIFY(r.started);
        QVERIFY(waitForContent(file, "SigBlk:\t0000000000000000\n"));
    }
}

QTEST_GUILESS_MAIN(TstProcess)
#include "tst_process.moc"
