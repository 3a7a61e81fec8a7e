// A copy run whose camera files are read ahead by the copier's own thread, built against the
// plain file layer (no fault seam, so the reader really reads beside the copy): the copies
// are byte-identical, a read cut short, a file changed while it was read and a file that
// cannot be read are each found, at the first such file in list order, and nothing half
// or temporary is left.
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/card/mountedvolume.h"
#include "core/frame/texts.h"
#include "core/transfer/copyfile.h"
#include "platform/faultseam.h"

namespace {

constexpr size_t CHUNK = 4096;
// Sixteen chunks: the larger files go round the ring several times.
constexpr size_t RING = 16 * CHUNK;

std::string bytes(size_t length, unsigned seed)
{
    std::string s(length, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

std::string readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool writeAll(const std::string& path, const std::string& data)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) &&
           f.write(data.data(), static_cast<qint64>(data.size())) == static_cast<qint64>(data.size());
}

enum class Fault { None, CutShort, Grown, Touched, Unreadable };

// The camera's files as a mounted volume serves them; one of them misbehaves right after it
// was opened for its copy, before the reader reads a byte of it.
class MisbehavingSource final : public card::PictureSource {
public:
    std::unique_ptr<card::Folder> openFolder(const char* path) override { return files_.openFolder(path); }
    bool examine(const char* path, platform::FileType& type, platform::FileId& id) override
    {
        return files_.examine(path, type, id);
    }
    bool openForCopy(const char* path, platform::File& file, platform::FileId& id) override
    {
        if (!files_.openForCopy(path, file, id))
            return false;
        opened.push_back(path);
        ++openCount;
        if (faultName.empty() || faultName != path)
            return true;
        switch (fault) {
        case Fault::None:
            break;
        case Fault::CutShort: // the card gives fewer bytes than its size said
            return ::truncate(path, id.size / 2) == 0;
        case Fault::Grown:
            return writeAll(path, readAll(path) + "more");
        case Fault::Touched: { // the same size, another time
            const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
            return ::utimensat(AT_FDCWD, path, times, 0) == 0;
        }
        case Fault::Unreadable: // a descriptor that every read refuses
            return file.openHost(path, O_WRONLY);
        }
        return true;
    }
    platform::DeleteResult deleteIfSame(const char* path, const platform::FileId& id,
                                        platform::ContentCheck check, void* context) override
    {
        return files_.deleteIfSame(path, id, check, context);
    }
    bool hostPath(const char* path, std::string& host) override { return files_.hostPath(path, host); }
    bool stamp(const char* path, card::MediumStamp& out) override { return files_.stamp(path, out); }

    std::string faultName;
    Fault fault = Fault::None;
    std::vector<std::string> opened; // in the order of the openings (the copy's thread)
    std::atomic<int> openCount{0};

private:
    card::MountedVolume files_;
};

// What a run did: each file's final result, and the first failure (its index; -1: none).
struct Run {
    std::vector<transfer::CopyResult> results;
    int failedAt = -1;
    transfer::CopyResult failure;
};

// Drives the copier as the transfer loop does: start(n+1), finish(n), flush(n+1), the next
// camera file given before each start.
Run copyRun(transfer::Copier& copier, const std::vector<std::string>& srcs,
            const std::vector<std::string>& dsts)
{
    Run run;
    run.results.resize(srcs.size());
    int pending = -1;
    auto failAt = [&](int i, const transfer::CopyResult& r) {
        run.failedAt = i;
        run.failure = r;
        return run;
    };
    for (size_t i = 0; i < srcs.size(); ++i) {
        copier.readNext(i + 1 < srcs.size() ? srcs[i + 1].c_str() : nullptr);
        transfer::CopyResult r = copier.start(srcs[i].c_str(), dsts[i].c_str());
        if (pending >= 0) {
            const transfer::CopyResult done = copier.finish();
            if (done.failed())
                return failAt(pending, done);
            run.results[static_cast<size_t>(pending)] = done;
            pending = -1;
        }
        if (!r.failed() && copier.written())
            r = copier.flush();
        if (r.failed())
            return failAt(static_cast<int>(i), r);
        if (copier.pending())
            pending = static_cast<int>(i);
        else
            run.results[i] = r;
    }
    if (pending >= 0) {
        const transfer::CopyResult done = copier.finish();
        if (done.failed())
            return failAt(pending, done);
        run.results[static_cast<size_t>(pending)] = done;
    }
    return run;
}

} // namespace

class TestCardReader : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    std::string cam_, dl_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(CHUNK);
    std::vector<std::string> srcs_, dsts_, contents_;

    void makeCard(const std::vector<size_t>& sizes)
    {
        QDir(QString::fromStdString(cam_)).removeRecursively();
        QDir(QString::fromStdString(dl_)).removeRecursively();
        QVERIFY(QDir().mkpath(QString::fromStdString(cam_)));
        QVERIFY(QDir().mkpath(QString::fromStdString(dl_)));
        srcs_.clear();
        dsts_.clear();
        contents_.clear();
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "IMG_" + std::to_string(1000 + i) + ".JPG";
            contents_.push_back(bytes(sizes[i], static_cast<unsigned>(i + 1)));
            srcs_.push_back(cam_ + "/" + name);
            dsts_.push_back(dl_ + "/" + name);
            QVERIFY(writeAll(srcs_.back(), contents_.back()));
        }
    }

    // The names in the download folder, hidden ones (the temporaries) too.
    QStringList downloaded() const
    {
        return QDir(QString::fromStdString(dl_)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        cam_ = tmp_.path().toStdString() + "/card/DCIM";
        dl_ = tmp_.path().toStdString() + "/pictures/2026-12-31";
        // This test is about the reader beside the copy: without the seam it has a thread.
        QVERIFY(!platform::seam::built());
    }

    // Sizes around the chunk, larger than the whole ring, and an empty file: every copy is
    // the camera's bytes, under its name, and the camera files were opened in list order.
    void wholeRunByteIdentical()
    {
        makeCard({0, 1, CHUNK - 1, CHUNK, CHUNK + 1, 5 * CHUNK + 3, 40 * CHUNK + 7, 2 * CHUNK, 0, 17});
        MisbehavingSource source;
        transfer::Copier copier(buffer_.data(), buffer_.size(), source, RING);
        const Run run = copyRun(copier, srcs_, dsts_);
        QCOMPARE(run.failedAt, -1);
        for (size_t i = 0; i < srcs_.size(); ++i) {
            QCOMPARE(run.results[i].outcome, transfer::CopyOutcome::Copied);
            QVERIFY2(readAll(dsts_[i]) == contents_[i], dsts_[i].c_str());
            QCOMPARE(run.results[i].source.size, static_cast<int64_t>(contents_[i].size()));
        }
        QCOMPARE(downloaded().size(), static_cast<qsizetype>(srcs_.size()));
        QCOMPARE(source.opened, srcs_);
    }

    // A misbehaving file in the middle of a run (and at its start): the copies before it are
    // proven, it is the failure reported, nothing of it or of a later file is left.
    void faultInRun_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("text"); // 1 cut short, 2 changed, 0 none (the code's own)
        QTest::newRow("cut short") << int(Fault::CutShort) << 2 << 1;
        QTest::newRow("cut short, first file") << int(Fault::CutShort) << 0 << 1;
        QTest::newRow("grown while read") << int(Fault::Grown) << 2 << 2;
        QTest::newRow("new time, same size") << int(Fault::Touched) << 2 << 2;
        QTest::newRow("unreadable") << int(Fault::Unreadable) << 2 << 0;
        QTest::newRow("unreadable, last file") << int(Fault::Unreadable) << 4 << 0;
    }
    void faultInRun()
    {
        QFETCH(int, fault);
        QFETCH(int, at);
        QFETCH(int, text);
        makeCard({3 * CHUNK + 1, 20 * CHUNK, 6 * CHUNK + 5, CHUNK, 9 * CHUNK});
        MisbehavingSource source;
        source.fault = static_cast<Fault>(fault);
        source.faultName = srcs_[static_cast<size_t>(at)];
        transfer::Copier copier(buffer_.data(), buffer_.size(), source, RING);
        const Run run = copyRun(copier, srcs_, dsts_);
        QCOMPARE(run.failedAt, at);
        QCOMPARE(run.failure.stage, 3L);
        QVERIFY(run.failure.code != 0);
        const TextEntry* want[] = {nullptr, &STR_TX_Err_CopyCutShort, &STR_TX_Err_CopyChanged};
        QCOMPARE(run.failure.text, want[text]);
        QStringList proven;
        for (int i = 0; i < at; ++i) {
            QVERIFY(readAll(dsts_[static_cast<size_t>(i)]) == contents_[static_cast<size_t>(i)]);
            proven << QString::fromStdString(dsts_[static_cast<size_t>(i)]).section('/', -1);
        }
        QCOMPARE(downloaded(), proven);
    }

    // The reader meets the failure of the next file while the copy of this one is still
    // being written: it waits until the copy comes to that file, this one is copied whole.
    void laterFailureWaitsForItsFile()
    {
        makeCard({CHUNK, 64 * CHUNK, 2 * CHUNK, CHUNK});
        MisbehavingSource source;
        source.fault = Fault::Unreadable;
        source.faultName = srcs_[2];
        transfer::Copier copier(buffer_.data(), buffer_.size(), source, RING);
        bool waited = false;
        // Halfway through the large file, once the unreadable one is opened ahead, the reader
        // is given time to meet its failure.
        copier.setReading([&](uint64_t read, uint64_t size) {
            if (waited || size != 64 * CHUNK || read < 32 * CHUNK || source.openCount.load() < 3)
                return;
            waited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        const Run run = copyRun(copier, srcs_, dsts_);
        QVERIFY(waited);
        QCOMPARE(run.failedAt, 2);
        QCOMPARE(run.failure.stage, 3L);
        QCOMPARE(run.results[1].outcome, transfer::CopyOutcome::Copied);
        QVERIFY(readAll(dsts_[1]) == contents_[1]);
        QCOMPARE(downloaded(), QStringList({"IMG_1000.JPG", "IMG_1001.JPG"}));
    }

    // A stop between the reads of a large file: that copy gives way, the one before it
    // stays proven, no temporary is left, and the reader ends with the copier.
    void stopEndsTheReader()
    {
        makeCard({2 * CHUNK, 80 * CHUNK, CHUNK});
        MisbehavingSource source;
        std::atomic<bool> stop{false};
        Run run;
        {
            transfer::Copier copier(buffer_.data(), buffer_.size(), source, RING);
            copier.setReading([&](uint64_t read, uint64_t) {
                if (read >= 10 * CHUNK)
                    stop = true;
            });
            copier.setStop([&] { return stop.load(); });
            run = copyRun(copier, srcs_, dsts_);
        }
        QCOMPARE(run.failedAt, 1);
        QVERIFY(run.failure.stopped);
        QVERIFY(readAll(dsts_[0]) == contents_[0]);
        QCOMPARE(downloaded(), QStringList({"IMG_1000.JPG"}));
    }
};

QTEST_GUILESS_MAIN(TestCardReader)
#include "test_cardreader.moc"
