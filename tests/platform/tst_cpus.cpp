// The CPUs the process may use: its CPU set and its cgroup's CPU quota.
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "platform/cpus.h"

using namespace platform;

namespace {

// These tests check how many CPUs the platform code reports, from the process's CPU set and from
// cgroup quota files. The affinity tests take CPUs from twoOfMine and run their checks through
// inChildOn in a forked child, so the narrowed set ends with that child. The quota tests build a
// small proc and sys tree with writeText in a temporary folder and hand its root to quotaCpus. The
// last test asks about the real system.
bool writeText(const QString& path, const std::string& text)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    std::ofstream out(path.toStdString());
    out << text;
    return bool(out);
}

// Runs check in a child process whose CPU set is cpus; its exit status (0: passed).
template <typename Check>
int inChildOn(const std::vector<int>& cpus, Check check)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus)
            CPU_SET(cpu, &set);
        // Status 3 tells a refused CPU set apart from a failed check, which gives 1.
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            _exit(3);
        // _exit skips the exit handlers and output buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    // A child ended by a signal has no exit status and counts as -1, so a crash in the check
    // cannot pass for 0.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The first two CPUs of this process's set, or fewer.
std::vector<int> twoOfMine()
{
    // The choice starts from the CPUs really allowed, as the process may already be confined: a
    // set of 4, 5 and 6 gives 4 and 5.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

} // namespace

class TestCpus : public QObject {
    Q_OBJECT
private slots:
    // As under `taskset -c 0,1`: two CPUs, whatever the machine has.
    void reducedAffinity()
    {
        const std::vector<int> two = twoOfMine();
        if (two.size() < 2)
            QSKIP("this process may use fewer than two CPUs");
        // A quota on the machine may lower usableCpus further, hence "at most 2" here, while a
        // single CPU leaves exactly 1.
        QCOMPARE(inChildOn(two, [] { return affinityCpus() == 2 && usableCpus() <= 2; }), 0);
        QCOMPARE(inChildOn({two[0]}, [] { return affinityCpus() == 1 && usableCpus() == 1; }), 0);
    }

    void quota_data()
    {
        QTest::addColumn<QString>("cgroup");    // /proc/self/cgroup
        QTest::addColumn<QStringList>("files"); // path=content below sys/fs/cgroup
        QTest::addColumn<int>("cpus");
        // 250000 / 100000 is 2.5 and is rounded up to 3. A result of 0 in this table means that no
        // quota was found.
        QTest::newRow("v2, 2.5 CPUs")
            << "0::/app.slice/run.scope\n"
            << QStringList{"cgroup.controllers=cpu io", "app.slice/run.scope/cpu.max=250000 100000"} << 3;
        QTest::newRow("v2, no quota")
            << "0::/app.slice\n"
            << QStringList{"cgroup.controllers=cpu", "app.slice/cpu.max=max 100000"} << 0;
        // The limits of the whole path count and the smallest wins: the parent allows 1 CPU, the
        // group itself 4.
        QTest::newRow("v2, the parent's quota is smaller")
            << "0::/a/b\n"
            << QStringList{"cgroup.controllers=cpu", "a/cpu.max=100000 100000", "a/b/cpu.max=400000 100000"}
            << 1;
        QTest::newRow("v2, the root of a namespace")
            << "0::/\n"
            << QStringList{"cgroup.controllers=cpu", "cpu.max=200000 100000"} << 2;
        QTest::newRow("v1, cpu,cpuacct")
            << "4:memory:/x\n3:cpu,cpuacct:/docker/abc\n0::/\n"
            << QStringList{"cpu,cpuacct/docker/abc/cpu.cfs_quota_us=150000\n",
                           "cpu,cpuacct/docker/abc/cpu.cfs_period_us=100000\n",
                           "cpu,cpuacct/cpu.cfs_quota_us=-1\n", "cpu,cpuacct/cpu.cfs_period_us=100000\n"}
            << 2;
        QTest::newRow("v1, no quota")
            << "1:cpu:/\n"
            << QStringList{"cpu/cpu.cfs_quota_us=-1\n", "cpu/cpu.cfs_period_us=100000\n"} << 0;
        // No files exist below cpu/host/path, so the quota at the controller's root is used: 50000
        // / 100000 is half a CPU, rounded up to 1.
        QTest::newRow("v1, the path of the host, the namespace's root holds it")
            << "2:cpu:/host/path\n"
            << QStringList{"cpu/cpu.cfs_quota_us=50000\n", "cpu/cpu.cfs_period_us=100000\n"} << 1;
        QTest::newRow("garbage") << "nonsense\n0::/x\n"
                                 << QStringList{"cgroup.controllers=cpu", "x/cpu.max=lots\n"} << 0;
        QTest::newRow("no cgroup file") << QString() << QStringList{} << 0;
    }
    void quota()
    {
        QFETCH(QString, cgroup);
        QFETCH(QStringList, files);
        QFETCH(int, cpus);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // A null string means that the file is not created at all, which is different from an
        // empty file.
        if (!cgroup.isNull())
            QVERIFY(writeText(root.filePath("proc/self/cgroup"), cgroup.toStdString()));
        for (const QString& f : files) {
            // The first "=" ends the path, and the rest is the file's content as it stands.
            const qsizetype eq = f.indexOf('=');
            QVERIFY(writeText(root.filePath("sys/fs/cgroup/" + f.left(eq)), f.mid(eq + 1).toStdString()));
        }
        QCOMPARE(quotaCpus(root.path().toStdString()), size_t(cpus));
    }

    // The real system: at least one CPU, never more than the CPU set.
    void thisProcess()
    {
        QVERIFY(usableCpus() >= 1);
        QVERIFY(usableCpus() <= affinityCpus());
    }
};

QTEST_GUILESS_MAIN(TestCpus)
#include "tst_cpus.moc"
