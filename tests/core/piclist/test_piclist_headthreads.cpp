// The threads a large drawer has its heads read on follow the CPUs the process may use.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QTest>

#include "core/piclist/scanheads.h"
#include "platform/cpus.h"

namespace {

// The threads for 1,000 files in a child process whose CPU set is the first cpus CPUs of
// this one's, or -1.
int threadsOn(int cpus)
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < cpus)
        return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &set);
            ++taken;
        }
    const pid_t pid = fork();
    if (pid == 0)
        _exit(sched_setaffinity(0, sizeof set, &set) == 0 ? int(scanheads::threadsFor(1000)) : 99);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class TestHeadThreads : public QObject {
    Q_OBJECT
private slots:
    void followTheCpuSet_data()
    {
        QTest::addColumn<int>("cpus");
        QTest::addColumn<int>("threads");
        QTest::newRow("one CPU: none") << 1 << 0;
        QTest::newRow("taskset -c 0,1: one") << 2 << 1;
        QTest::newRow("three: two") << 3 << 2;
        QTest::newRow("eight: four at most") << 8 << 4;
    }
    void followTheCpuSet()
    {
        QFETCH(int, cpus);
        QFETCH(int, threads);
        const int got = threadsOn(cpus);
        if (got < 0)
            QSKIP("this process may use too few CPUs");
        if (const size_t quota = platform::quotaCpus(); quota > 0 && quota < size_t(cpus))
            QSKIP("the cgroup's CPU quota is smaller than the CPU set");
        QCOMPARE(got, threads);
    }

    void fewFilesReadOnTheScansThread() { QCOMPARE(scanheads::threadsFor(511), size_t(0)); }
};

QTEST_GUILESS_MAIN(TestHeadThreads)
#include "test_piclist_headthreads.moc"
