// The transfer loop and the transfer's decisions on real camera and download folders:
// paths, date drawers, the stop at a failed copy, the deletion and its failures, what the
// window is told.
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include "core/frame/texts.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"
#include "core/transfer/cameracheck.h"
#include "core/card/checksum.h"
#include "core/transfer/transferfixture.h"
#include "core/transfer/transferloop.h"
#include "core/transfer/transferrun.h"
#include "core/transfer/tempfiles.h"
#include "core/transfer/transferseam.h"

using testsupport::CallKind;

namespace {

// What the window is told, as data: the failures, the deletion question and how the
// command ended, in order.
const char* const QUESTION = "deletion question";

std::string copyFailure(long code, const char* name, long stage, const char* text = nullptr)
{
    return "not copied: " + std::string(name) + ", stage " + std::to_string(stage) + ", code " +
           std::to_string(code) + (text ? std::string(": ") + text : "");
}

std::string deleteFailure(long count, const char* name, long code, const char* text = nullptr)
{
    return "not deleted: " + std::to_string(count) + ", the first " + name + ", code " +
           std::to_string(code) + (text ? std::string(": ") + text : "");
}

const char* const NOT_THE_COPIED = "Die Datei auf der Kamera ist nicht die kopierte";
const char* const CAMERA_CHANGED =
    "Die Kamera wurde seit dem Kopieren entfernt, gewechselt oder neu eingehängt";

std::string summary(long n, bool deleted, long already = 0, long renamed = 0)
{
    std::string s = "copied " + std::to_string(n) + (deleted ? ", deleted" : "");
    if (already > 0 || renamed > 0)
        s += "; already there " + std::to_string(already) + ", under a new name " + std::to_string(renamed);
    return s;
}

std::string stopped(long copied, long ticked)
{
    return "stopped after " + std::to_string(copied) + " of " + std::to_string(ticked);
}

// One transfer over a list of its own, with the hooks the window gives it; what the window
// would show is recorded.
class Run {
public:
    BilderListe list;
    std::string cam, dl;
    bool deleteOption = false;
    std::vector<unsigned long> answers; // to the deletion question, in turn: 1 yes, 0 no
    std::function<void()> onQuestion;   // runs while the question is open
    bool watchCamera = false;           // the command looks at the camera's mount, as the window does
    std::vector<std::string> shown;
    std::string progress;           // the last "copied of total"
    int stopAt = 0;                 // the ask of stopRequested that first says yes (1 = the first); 0: never
    int stopAsks = 0;               // how often it was asked
    std::vector<std::string> reads; // what the reads of large files told: "before of total: read of size"
    std::optional<timespec> staleBefore; // the start the sweep takes, when not the program's

    void reset()
    {
        list.clear();
        cam.clear();
        dl.clear();
        deleteOption = false;
        answers.clear();
        onQuestion = nullptr;
        watchCamera = false;
        camera_ = nullptr;
        shown.clear();
        progress.clear();
        stopAt = 0;
        stopAsks = 0;
        reads.clear();
        staleBefore.reset();
    }
    void useVolumes(const TransferVolumes& vol)
    {
        cam = vol.camRoot();
        dl = vol.dlRoot();
    }
    bool loop(LOOPmode mode, unsigned long total)
    {
        return transfer::runLoop(mode, total, list, cam.c_str(), dl.c_str(), hooks());
    }
    transfer::RunResult command()
    {
        transfer::CameraCheck camera;
        if (watchCamera) {
            camera.begin(cam.c_str());
            camera_ = &camera;
        }
        struct Forget {
            transfer::CameraCheck*& check;
            ~Forget() { check = nullptr; }
        } forget{camera_};
        const auto ask = [this] {
            shown.push_back(QUESTION);
            if (onQuestion)
                onQuestion();
            const bool yes = !answers.empty() && answers.front() == 1;
            if (!answers.empty())
                answers.erase(answers.begin());
            return yes;
        };
        const transfer::RunResult r =
            transfer::runTransfer(list, cam.c_str(), dl.c_str(), deleteOption, hooks(), ask);
        switch (r.end) {
        case transfer::RunEnd::NoPictures:
            shown.push_back("no pictures");
            break;
        case transfer::RunEnd::NothingTicked:
            shown.push_back("nothing ticked");
            break;
        case transfer::RunEnd::NoRoom:
            shown.push_back("no room");
            break;
        case transfer::RunEnd::CopyFailed:
            break;
        case transfer::RunEnd::Stopped:
            shown.push_back(stopped(r.counts.copied, r.ticked));
            break;
        case transfer::RunEnd::Copied:
            shown.push_back(summary(r.ticked, r.deleted, r.counts.alreadyThere, r.counts.newName));
            break;
        }
        return r;
    }

private:
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(transfer::COPY_BUFFER_SIZE);
    transfer::CameraCheck* camera_ = nullptr;

    transfer::LoopHooks hooks()
    {
        transfer::LoopHooks h;
        h.progress = [this](long copied, long total) {
            progress = std::to_string(copied) + " of " + std::to_string(total);
        };
        h.copyBuffer = buffer_.data();
        h.copyBufferSize = buffer_.size();
        h.copyFailed = [this](long code, const char* name, long stage, const char* text) {
            shown.push_back(copyFailure(code, name, stage, text));
        };
        h.stopRequested = [this] { return ++stopAsks == stopAt; };
        h.reading = [this](long before, long total, uint64_t read, uint64_t size) {
            reads.push_back(std::to_string(before) + " of " + std::to_string(total) + ": " +
                            std::to_string(read) + " of " + std::to_string(size));
        };
        if (staleBefore)
            h.staleBefore = *staleBefore;
        h.detachList = [] {};
        h.attachList = [] {};
        h.deleteEntry = [this](PicEntry* entry) { list.remove(entry); };
        h.closePreview = [] {};
        h.cameraChanged = [this] { return camera_ && camera_->changed(); };
        h.deleteFailed = [this](long count, const char* name, long code, const TextEntry* text) {
            shown.push_back(deleteFailure(count, name, code, text ? tx(*text) : nullptr));
        };
        return h;
    }
};

// Gives the listed entry the identity and the print of the camera file, as a proven copy does.
bool markCopied(BilderListe& list, const std::string& name, const std::string& hostPath)
{
    for (size_t i = 0; i < list.size(); ++i) {
        PicEntry* e = list.at(i);
        if (name == e->column(COL_NAME)) {
            platform::File file;
            std::vector<unsigned char> buf(transfer::PRINT_SPAN);
            e->copied =
                platform::IdentityOf(hostPath.c_str(), e->copiedId) &&
                file.openHostRegular(hostPath.c_str()) &&
                transfer::readPrint(file, e->copiedId.size, buf.data(), buf.size(), e->copiedPrint) == 1;
            return e->copied;
        }
    }
    return false;
}

std::string targetOf(const BilderListe& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (name == list.at(i)->column(COL_NAME))
            return list.at(i)->column(COL_DEST);
    }
    return {};
}

struct FileState {
    ino_t ino = 0;
    timespec mtime{};
};
FileState fileState(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}
bool sameState(const FileState& a, const FileState& b)
{
    return a.ino == b.ino && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// IMG_0001.JPG ... IMG_0003.JPG on the camera (size + 100 * i bytes, seed + i), ticked, for
// 2025-12-24.
const char* const THREE[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
bool putThreePictures(BilderListe& list, const TransferVolumes& vol, size_t size, unsigned seed)
{
    for (unsigned i = 0; i < 3; ++i) {
        if (!writePicture(vol.camHost(), THREE[i], size + 100 * i, seed + i))
            return false;
        addEntry(list, THREE[i], (std::string("2025-12-24/") + THREE[i]).c_str(), true);
    }
    return true;
}
bool storedWhole(const TransferVolumes& vol, unsigned i, size_t size, unsigned seed)
{
    return testsupport::readFile(vol.dlHost() + "/2025-12-24/" + THREE[i]) ==
           pictureBytes(size + 100 * i, seed + i);
}

// Flips one byte of the chunk read back when tamperAt counts down to 0.
int tamperAt = 0;
void flipInChunk(unsigned char* data, long length)
{
    if (tamperAt > 0 && --tamperAt == 0 && length > 0)
        data[length / 2] ^= 0x01;
}

} // namespace

class TestTransferLoop : public QObject {
    Q_OBJECT

private:
    Run run;

private slots:
    void init() { run.reset(); }

    // The destination is the download path joined with the target name; the date drawer
    // is made when it is missing, the copy lands whole.
    void joinsPathsAndMakesDateDrawer_data()
    {
        QTest::addColumn<QString>("camDrawer");
        QTest::addColumn<QString>("dlDrawer");
        QTest::newRow("download at the volume root") << "DCIM"
                                                     << "";
        QTest::newRow("download below the root") << "DCIM"
                                                 << "Fotos";
        QTest::newRow("camera at the volume root") << ""
                                                   << "Fotos";
        QTest::newRow("both two levels down") << "DCIM/100CANON"
                                              << "Fotos/Urlaub";
    }
    void joinsPathsAndMakesDateDrawer()
    {
        QFETCH(QString, camDrawer);
        QFETCH(QString, dlDrawer);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string cam = camDrawer.toStdString(), dl = dlDrawer.toStdString();
        const std::string camDir = vol.camHost() + (cam.empty() ? "" : "/" + cam);
        const std::string dlDir = vol.dlHost() + (dl.empty() ? "" : "/" + dl);
        QVERIFY(QDir().mkpath(QString::fromStdString(camDir)));
        QVERIFY(QDir().mkpath(QString::fromStdString(dlDir)));
        QVERIFY(writePicture(camDir, "IMG_1234.JPG", 30000, 11));
        run.cam = TransferVolumes::below(vol.camRoot(), cam);
        run.dl = TransferVolumes::below(vol.dlRoot(), dl);
        addEntry(run.list, "IMG_1234.JPG", "2025-12-24/ABC_1234.JPG", true);

        QVERIFY(!run.loop(LOOP_copy, 1));
        QCOMPARE(run.shown, std::vector<std::string>());
        QCOMPARE(run.progress, std::string("1 of 1"));
        QVERIFY(testsupport::readFile(dlDir + "/2025-12-24/ABC_1234.JPG") == pictureBytes(30000, 11));
        QCOMPARE(filesBelow(dlDir), std::string("2025-12-24/ABC_1234.JPG"));
    }

    // A download volume too small for the second of three pictures: the walk stops there.
    void stopsAtTheFirstFailedCopy_data()
    {
        QTest::addColumn<bool>("wholeCommand");
        QTest::newRow("transfer loop") << false;
        QTest::newRow("transfer command with deletion") << true;
    }
    void stopsAtTheFirstFailedCopy()
    {
        QFETCH(bool, wholeCommand);
        TransferVolumes vol("size=1m");
        BF_NEED_MOUNTS(vol);
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 64 * 1024, 31));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 2 * 1024 * 1024, 32));
        QVERIFY(writePicture(vol.camHost(), "IMG_0003.JPG", 64 * 1024, 33));
        for (const char* n : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
            addEntry(run.list, n, (std::string("2025-12-24/") + n).c_str(), true);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};

        if (wholeCommand) {
            run.command();
        } else {
            QVERIFY(run.loop(LOOP_copy, 3));
            QCOMPARE(run.progress, std::string("1 of 3"));
        }
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(221, "IMG_0002.JPG", 3)});
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG"));
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/IMG_0001.JPG") ==
                pictureBytes(64 * 1024, 31));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG"));
        QCOMPARE(namesInList(run.list).size(), size_t(3));
    }

    // Before the first copy the ticked pictures (with their sidecars, in the drive's units)
    // are weighed against the download drive's room: too little, and nothing is copied. A
    // picture already in the download drawer needs none, nor does an unticked one.
    void refusesWhatDoesNotFit_data()
    {
        QTest::addColumn<int>("pictures");  // of 200 KB each, ticked
        QTest::addColumn<int>("present");   // of them already in the download drawer
        QTest::addColumn<int>("sidecar");   // KB of a sidecar of the first picture
        QTest::addColumn<bool>("unticked"); // one more picture of 600 KB, not ticked
        QTest::addColumn<bool>("fits");
        QTest::newRow("fits, beside an unticked one") << 4 << 0 << 0 << true << true;
        QTest::newRow("too much") << 6 << 0 << 0 << false << false;
        QTest::newRow("fits as two are there") << 4 << 2 << 0 << false << true;
        QTest::newRow("the sidecar tips it") << 4 << 0 << 300 << false << false;
    }
    void refusesWhatDoesNotFit()
    {
        QFETCH(int, pictures);
        QFETCH(int, present);
        QFETCH(int, sidecar);
        QFETCH(bool, unticked);
        QFETCH(bool, fits);
        TransferVolumes vol("size=1m");
        BF_NEED_MOUNTS(vol);
        const size_t size = 200 * 1024;
        for (int i = 1; i <= pictures + (unticked ? 1 : 0); ++i) {
            const std::string name = "IMG_000" + std::to_string(i) + ".JPG";
            const bool extra = i > pictures;
            const size_t bytes = extra ? 3 * size : size;
            QVERIFY(writePicture(vol.camHost(), name, bytes, 60 + i));
            addEntry(run.list, name.c_str(), ("2025-12-24/" + name).c_str(), !extra);
            PicEntry* entry = run.list.last();
            entry->text[COL_FSIZE] = std::to_string(bytes);
            if (i <= present) {
                QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
                QVERIFY(writePicture(vol.dlHost() + "/2025-12-24", name, bytes, 60 + i));
                entry->present = true;
            }
        }
        if (sidecar) {
            QVERIFY(writePicture(vol.camHost(), "IMG_0001.WAV", size_t(sidecar) * 1024, 59));
            run.list.first()->sidecars = {{"IMG_0001.WAV"}};
        }
        const std::string before = filesBelow(vol.dlHost());
        run.useVolumes(vol);

        const transfer::RunResult r = run.command();
        if (fits) {
            QCOMPARE(r.end, transfer::RunEnd::Copied);
            QCOMPARE(r.counts.copied, long(pictures));
            return;
        }
        QCOMPARE(run.shown, std::vector<std::string>{"no room"});
        QCOMPARE(filesBelow(vol.dlHost()), before);
        const unsigned long long expected =
            (unsigned long long)(pictures - present) * size + sidecar * 1024ull;
        QCOMPARE(r.needed, expected);
        QVERIFY(r.room < r.needed && r.room > 900 * 1024 && r.room <= 1024 * 1024);
    }

    // The sizes the requester shows: KB below 10 MB, else MB; a need rounds up, room down.
    void sizeTexts_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0ull << true << "0 KB";
        QTest::newRow("a byte needed") << 1ull << true << "1 KB";
        QTest::newRow("a byte free") << 1ull << false << "0 KB";
        QTest::newRow("just under 10 MB") << 10ull * 1024 * 1024 - 1 << true << "10240 KB";
        QTest::newRow("10 MB") << 10ull * 1024 * 1024 << false << "10 MB";
        QTest::newRow("a byte over 10 MB needed") << 10ull * 1024 * 1024 + 1 << true << "11 MB";
        QTest::newRow("a byte over 10 MB free") << 10ull * 1024 * 1024 + 1 << false << "10 MB";
    }
    void sizeTexts()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(bool, up);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(transfer::sizeText(bytes, up)), text);
    }

    // The deletion question and what each answer does; unticked pictures stay anyway.
    void deletesOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("option off") << false << 1 << false;
        QTest::newRow("answer Nein") << true << 0 << false;
        QTest::newRow("answer Ja") << true << 1 << true;
    }
    void deletesOnlyWhenAsked()
    {
        QFETCH(bool, option);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        for (unsigned i = 1; i <= 3; ++i) {
            const std::string n = "IMG_000" + std::to_string(i) + ".JPG";
            QVERIFY(writePicture(vol.camHost(), n, 10000 * i, 40 + i));
            addEntry(run.list, n.c_str(), ("2025-12-24/" + n).c_str(), i != 2);
        }
        run.useVolumes(vol);
        run.deleteOption = option;
        run.answers = {static_cast<unsigned long>(answer)};

        run.command();
        std::vector<std::string> expected;
        if (option)
            expected.push_back(QUESTION);
        expected.push_back(summary(2, deleted));
        QCOMPARE(run.shown, expected);
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0003.JPG"));
        if (deleted) {
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0002.JPG"));
            QCOMPARE(namesInList(run.list), std::vector<std::string>{"IMG_0002.JPG"});
        } else {
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG"));
            QCOMPARE(namesInList(run.list).size(), size_t(3));
        }
    }

    // A safety step of the copy fails: the run stops there, the failure is the only
    // message, no deletion is offered, the camera file stays and no copy is left.
    void failedSafetyStepOffersNoDeletion_data() { addSafetyStepRows(); }
    void failedSafetyStepOffersNoDeletion()
    {
        const SafetyStep step = fetchSafetyStep();
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 20000, 61));
        addEntry(run.list, "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        run.cam = vol.camRoot();
        run.dl = vol.dlRoot();
        run.deleteOption = true;
        run.answers = {1};
        {
            testsupport::FaultInjector faults;
            armSafetyStep(faults, step);
            run.command();
        }
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(step.code, "IMG_0001.JPG", 3)});
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG"));
        QCOMPARE(namesInList(run.list).size(), size_t(1));
    }

    // The copies overlap by one file: the second picture is written before the first is read
    // back and renamed, and the third before the second. A safety step of either of the first
    // two failing, at its own file while the neighbour is in flight, stops the run at that
    // file: it is the one reported, every picture before it stands complete under its name,
    // nothing is left of it and the later ones (no temporary file), none of them counts as
    // copied and no deletion is offered. Counted over the run, the calls come in this order
    // (the next camera file is opened once the last bytes of one have come, for the card to
    // read on):
    //   file 1: open 1 (camera), open 2 (temporary);  file 2: open 3 (camera);  file 1: write-back 1,
    //   fsync 1, close 1, open 4 (read-back)
    //   file 2: open 5 (temporary);  file 3: open 6 (camera);  file 2: write-back 2;  file 1: close 2
    //   (read-back), rename 1, drawer 1
    //   file 2: fsync 2, close 3, open 7;  file 3: open 8, write-back 3;  file 2: close 4,
    //   rename 2, drawer 2 ...
    void failureWhileTheNeighbourIsInFlight_data()
    {
        QTest::addColumn<int>("kind"); // a call kind; -1 every read from open nth on; -2 the nth chunk read
                                       // back differs; -3 the camera file's second read after open nth
                                       // (4: the first's read-back, just before the second's reads)
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("err");
        QTest::addColumn<long>("code");
        QTest::addColumn<int>("failing"); // the picture reported: 1 or 2
        QTest::addColumn<bool>("after");  // the call made, then reporting err
        const long eio = platform::mapErrno(EIO);
        struct Row {
            const char* step;
            int kind, nth1, nth2, err;
            long code;
            bool after = false;
        };
        const Row rows[] = {
            {"early write-back", int(CallKind::Writeback), 1, 2, EIO, eio},
            {"early write-back, disk full", int(CallKind::Writeback), 1, 2, ENOSPC, 221L},
            {"fsync", int(CallKind::Fsync), 1, 2, EIO, eio},
            {"close", int(CallKind::Close), 1, 3, EDQUOT, 221L},
            {"read-back cannot open", int(CallKind::Open), 4, 7, EACCES, 224L},
            {"read-back read fails", -1, 4, 7, EIO, eio},
            {"read-back differs", -2, 1, 2, 0, eio},
            {"rename", int(CallKind::Rename), 1, 2, EACCES, 223L},
            {"fsync of the drawer", int(CallKind::SyncDir), 1, 2, EIO, eio},
            {"camera read fails", -3, 1, 4, EIO, eio, true},
            {"write reports EIO", int(CallKind::Write), 1, 2, EIO, eio, true},
            {"early write-back reports EIO", int(CallKind::Writeback), 1, 2, EIO, eio, true},
            {"fsync reports EIO", int(CallKind::Fsync), 1, 2, EIO, eio, true},
            {"close reports EIO", int(CallKind::Close), 1, 3, EIO, eio, true},
            {"fsync of the drawer reports EIO", int(CallKind::SyncDir), 1, 2, EIO, eio, true},
        };
        for (const Row& r : rows) {
            QTest::addRow("%s, first picture", r.step) << r.kind << r.nth1 << r.err << r.code << 1 << r.after;
            QTest::addRow("%s, second picture", r.step)
                << r.kind << r.nth2 << r.err << r.code << 2 << r.after;
        }
    }
    void failureWhileTheNeighbourIsInFlight()
    {
        QFETCH(int, kind);
        QFETCH(int, nth);
        QFETCH(int, err);
        QFETCH(long, code);
        QFETCH(int, failing);
        QFETCH(bool, after);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(putThreePictures(run.list, vol, 20000, 160));
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        int failedCalls = 0;
        {
            testsupport::FaultInjector faults;
            if (kind == -2) {
                tamperAt = nth;
                transfer::readBackTamper = flipInChunk;
            } else {
                armSafetyStep(faults, SafetyStep{kind, nth, err, code, after});
            }
            QCOMPARE(run.command().end, transfer::RunEnd::CopyFailed);
            transfer::readBackTamper = nullptr;
            failedCalls = kind == -2 ? (tamperAt == 0 ? 1 : 0)
                                     : faults.failed(kind >= 0 ? CallKind(kind) : CallKind::Read);
        }
        QVERIFY(failedCalls >= 1);
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(code, THREE[failing - 1], 3)});
        QCOMPARE(run.progress, std::to_string(failing - 1) + " of 3");
        std::string stored;
        for (unsigned i = 0; i + 1 < unsigned(failing); ++i) {
            stored += std::string(i ? "\n" : "") + "2025-12-24/" + THREE[i];
            QVERIFY(storedWhole(vol, i, 20000, 160));
        }
        QCOMPARE(filesBelow(vol.dlHost()), stored);
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(run.list.at(size_t(i))->copied, i < failing - 1);
    }

    // The camera's read fails in the middle of a picture, its first MiB already in the
    // temporary file, at the first picture or at the second (while the first waits for its
    // proof): the run stops there and reports it. The pictures before it are copied and
    // proven, nothing stands under its name and no temporary file is left, it does not count
    // as copied, the third picture is never opened and nothing is deleted.
    void cameraReadFailsInTheMiddle_data()
    {
        QTest::addColumn<int>("failing");
        QTest::newRow("first picture") << 1;
        QTest::newRow("second picture") << 2;
    }
    void cameraReadFailsInTheMiddle()
    {
        QFETCH(int, failing);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const size_t size = transfer::COPY_BUFFER_SIZE + transfer::COPY_BUFFER_SIZE / 2;
        QVERIFY(putThreePictures(run.list, vol, size, 180));
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        const std::string tempOfFailing =
            "2025-12-24/." + std::string(THREE[failing - 1]) + ".bildfuchs-part-";
        qint64 writtenAtFailure = -1;
        int opens = 0, failedReads = 0;
        {
            testsupport::FaultInjector faults;
            // open 1 is the first picture's camera file, open 4 the first's read-back, the
            // last open before the second's reads (its camera file was opened once the first's
            // last bytes had come, its temporary file comes after)
            faults.onCall(CallKind::Open, failing == 1 ? 1 : 4, [&] {
                const int nth = faults.calls(CallKind::Read) + 2;
                faults.replaceAt(CallKind::Read, nth, -1, EIO);
                faults.onCall(CallKind::Read, nth, [&] {
                    for (const QString& f : QString::fromStdString(filesBelow(vol.dlHost())).split('\n')) {
                        if (f.startsWith(QString::fromStdString(tempOfFailing)))
                            writtenAtFailure =
                                QFileInfo(QString::fromStdString(vol.dlHost()) + "/" + f).size();
                    }
                });
            });
            QCOMPARE(run.command().end, transfer::RunEnd::CopyFailed);
            opens = faults.calls(CallKind::Open);
            failedReads = faults.failed(CallKind::Read);
        }
        QCOMPARE(writtenAtFailure, qint64(transfer::COPY_BUFFER_SIZE));
        QCOMPARE(failedReads, 1);
        QCOMPARE(run.shown,
                 std::vector<std::string>{copyFailure(platform::mapErrno(EIO), THREE[failing - 1], 3)});
        QCOMPARE(run.progress, std::to_string(failing - 1) + " of 3");
        QCOMPARE(opens, 3 * failing - 1); // camera file and temporary file of each, the read-back before
        QCOMPARE(filesBelow(vol.dlHost()),
                 failing == 1 ? std::string() : "2025-12-24/" + std::string(THREE[0]));
        if (failing == 2)
            QVERIFY(storedWhole(vol, 0, size, 180));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(run.list.at(size_t(i))->copied, i < failing - 1);
    }

    // The overlap itself: when the first copy is renamed, the second is already written
    // beside it under its temporary name; at the end only the three pictures stand there.
    void writesTheNextWhileProvingOne()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(putThreePictures(run.list, vol, 30000, 170));
        run.useVolumes(vol);
        std::string atFirstRename;
        {
            testsupport::FaultInjector faults;
            faults.onCall(CallKind::Rename, 1, [&] { atFirstRename = filesBelow(vol.dlHost()); });
            QVERIFY(!run.loop(LOOP_copy, 3));
        }
        QVERIFY(run.shown.empty());
        const QStringList temps = QString::fromStdString(atFirstRename).split('\n');
        QCOMPARE(temps.size(), 2);
        QVERIFY(temps[0].startsWith("2025-12-24/.IMG_0001.JPG.bildfuchs-part-"));
        QVERIFY(temps[1].startsWith("2025-12-24/.IMG_0002.JPG.bildfuchs-part-"));
        QCOMPARE(filesBelow(vol.dlHost()),
                 std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG\n2025-12-24/IMG_0003.JPG"));
        for (unsigned i = 0; i < 3; ++i)
            QVERIFY(storedWhole(vol, i, 30000, 170));
    }

    // The card reads on: once the first picture's bytes have come, the second's camera file
    // is open (its bytes asked of the kernel) before the first copy is flushed, read back and
    // renamed; the third's before the second's flush.
    void opensTheNextCameraFileBeforeTheFlush()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(putThreePictures(run.list, vol, 30000, 171));
        run.useVolumes(vol);
        std::vector<int> opensAtFsync;
        {
            testsupport::FaultInjector faults;
            for (int n = 1; n <= 3; ++n)
                faults.onCall(CallKind::Fsync, n,
                              [&] { opensAtFsync.push_back(faults.calls(CallKind::Open)); });
            QVERIFY(!run.loop(LOOP_copy, 3));
        }
        QVERIFY(run.shown.empty());
        // camera 1, temporary 1, camera 2 | read-back 1, temporary 2, camera 3 | ...
        QCOMPARE(opensAtFsync, (std::vector<int>{3, 6, 8}));
        for (unsigned i = 0; i < 3; ++i)
            QVERIFY(storedWhole(vol, i, 30000, 171));
    }

    // The next camera file opened ahead cannot be opened: that failure is the next picture's,
    // reported in its turn, after the picture before it is proven and named; nothing of the
    // failing one or the one after it is left.
    void theNextCameraFileCannotBeOpened()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(putThreePictures(run.list, vol, 30000, 172));
        run.useVolumes(vol);
        {
            testsupport::FaultInjector faults;
            faults.failAt(CallKind::Open, 3, EACCES); // the second picture's camera file
            QVERIFY(run.loop(LOOP_copy, 3));
            QCOMPARE(faults.failed(CallKind::Open), 1);
        }
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(platform::mapErrno(EACCES), THREE[1], 1)});
        QCOMPARE(filesBelow(vol.dlHost()), "2025-12-24/" + std::string(THREE[0]));
        QVERIFY(storedWhole(vol, 0, 30000, 172));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(run.list.at(size_t(i))->copied, i == 0);
    }

    // A camera that may not be written: nothing can be deleted, so every entry stays, the
    // user is told, and the summary does not claim a deletion. A read-only volume needs a
    // private mount; a write-protected drawer means nothing to root, so the unprivileged
    // pass runs that row.
    void reportsFailedDeletions_data()
    {
        QTest::addColumn<bool>("readOnlyVolume");
        QTest::addColumn<long>("code");
        QTest::newRow("read-only camera volume") << true << 214L;
        QTest::newRow("write-protected camera drawer") << false << 223L;
    }
    void reportsFailedDeletions()
    {
        QFETCH(bool, readOnlyVolume);
        QFETCH(long, code);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        if (readOnlyVolume && !vol.mounted())
            QSKIP(("needs private tmpfs mounts: " + vol.why()).c_str());
        if (!readOnlyVolume && geteuid() == 0)
            QSKIP("root may delete every file; the unprivileged pass runs this");
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 12000, 51));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 13000, 52));
        if (readOnlyVolume)
            QVERIFY(vol.remountReadOnly(true));
        else
            QCOMPARE(chmod(vol.camHost().c_str(), 0555), 0);
        addEntry(run.list, "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        addEntry(run.list, "IMG_0002.JPG", "2025-12-24/IMG_0002.JPG", true);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};

        run.command();
        chmod(vol.camHost().c_str(), 0755);
        QCOMPARE(run.shown, (std::vector<std::string>{QUESTION, deleteFailure(2, "IMG_0001.JPG", code),
                                                      summary(2, false)}));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG"));
        QCOMPARE(namesInList(run.list), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG"));
    }

    // Nothing to transfer: one message, the gauge as it was.
    void nothingToTransfer_data()
    {
        QTest::addColumn<bool>("withEntry");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << false << "no pictures";
        QTest::newRow("nothing ticked") << true << "nothing ticked";
    }
    void nothingToTransfer()
    {
        QFETCH(bool, withEntry);
        QFETCH(QString, message);
        if (withEntry)
            addEntry(run.list, "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", false);
        run.deleteOption = true;
        run.answers = {1};
        QVERIFY(!run.loop(LOOP_copy, 0)); // touches nothing, sets the gauge
        QCOMPARE(run.progress, std::string("0 of 0"));

        run.command();
        QCOMPARE(run.shown, std::vector<std::string>{message.toStdString()});
        QCOMPARE(run.progress, std::string("0 of 0"));
    }

    // A path that does not fit its buffer is never used cut: a file named like the cut
    // path stays untouched, the copy fails, the deletion counts as failed.
    void neverUsesACutPath_data()
    {
        QTest::addColumn<bool>("deleteMode");
        QTest::addColumn<bool>("longSource");
        QTest::newRow("copy, source too long") << false << true;
        QTest::newRow("copy, destination too long") << false << false;
        QTest::newRow("delete, source too long") << true << true;
    }
    void neverUsesACutPath()
    {
        QFETCH(bool, deleteMode);
        QFETCH(bool, longSource);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string base = tmp.path().toStdString();
        const std::string cam = base + "/" + std::string(120, 'c') + "/" + std::string(100, 'd');
        const std::string dl = base + "/" + std::string(140, 'e') + "/" + std::string(120, 'f');
        QVERIFY(QDir().mkpath(QString::fromStdString(cam)));
        QVERIFY(QDir().mkpath(QString::fromStdString(dl)));
        const std::string shortName = "IMG_0001.JPG";
        const std::string longName = std::string(90, 'n') + ".JPG";
        const std::string name = longSource ? longName : shortName;
        QVERIFY(cam.size() + 1 + longName.size() > 299);
        QVERIFY(writePicture(cam, name, 5000, 61));
        QVERIFY(writePicture(cam, shortName, 6000, 62));
        // The file a cut source path would name.
        const std::string cutSource = (cam + "/" + longName).substr(0, 299);
        const std::string decoy = cutSource.substr(cutSource.rfind('/') + 1);
        QVERIFY(writePicture(cam, decoy, 7000, 63));
        const std::string target = "2025-12-24/" + std::string(longSource ? 12 : 40, 't');
        QVERIFY(dl.size() + 1 + target.size() > 299 || longSource);
        addEntry(run.list, name.c_str(), target.c_str(), true);
        run.cam = cam;
        run.dl = dl;
        const long tooLong = platform::mapErrno(ENAMETOOLONG);

        if (deleteMode) {
            addEntry(run.list, shortName.c_str(), "2025-12-24/IMG_0001.JPG", true);
            QVERIFY(markCopied(run.list, shortName, cam + "/" + shortName));
            QVERIFY(run.loop(LOOP_delete, 0));
            QCOMPARE(run.shown, std::vector<std::string>{deleteFailure(1, name.c_str(), tooLong)});
            QCOMPARE(namesInList(run.list), std::vector<std::string>{name});
            QCOMPARE(filesBelow(cam), std::min(decoy, name) + "\n" + std::max(decoy, name));
        } else {
            QVERIFY(run.loop(LOOP_copy, 1));
            QCOMPARE(run.shown,
                     std::vector<std::string>{copyFailure(tooLong, name.c_str(), longSource ? 1 : 2)});
            QCOMPARE(filesBelow(dl), std::string());
            QVERIFY(testsupport::readFile(cam + "/" + decoy) == pictureBytes(7000, 63));
        }
    }

    // An entry that cannot be stored safely: an empty target name would be the download
    // drawer itself. The run stops before any harm and nothing is deleted.
    void refusesUnsafeTargets_data()
    {
        QTest::addColumn<QString>("secondTarget");
        QTest::addColumn<long>("code");
        QTest::newRow("empty target name") << "" << platform::mapErrno(EISDIR, platform::Access::Write);
    }
    void refusesUnsafeTargets()
    {
        QFETCH(QString, secondTarget);
        QFETCH(long, code);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(writePicture(vol.camHost(), "DSC_1234.JPG", 9000, 71));
        QVERIFY(writePicture(vol.camHost(), "IMG_1234.JPG", 9500, 72));
        addEntry(run.list, "DSC_1234.JPG", "2025-12-24/ABC_1234.JPG", true);
        addEntry(run.list, "IMG_1234.JPG", secondTarget.toStdString().c_str(), true);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};

        run.command();
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(code, "IMG_1234.JPG", 2)});
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/ABC_1234.JPG"));
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_1234.JPG") == pictureBytes(9000, 71));
        QCOMPARE(filesBelow(vol.camHost()), std::string("DSC_1234.JPG\nIMG_1234.JPG"));
    }

    // Two ticked entries that meet at one target file: the second follows the same rule as
    // any file found there. Names that differ only in case are two files on a
    // case-sensitive volume and one on exFAT (the file system of SDXC cards).
    void sameTargetInOneRun_data()
    {
        QTest::addColumn<bool>("exfat");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("secondTarget");
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<QString>("files"); // in the download drawer afterwards
        QTest::addColumn<QString>("secondStored");
        QTest::newRow("one target") << false << "IMG_1234.JPG"
                                    << "2025-12-24/ABC_1234.JPG" << false
                                    << "2025-12-24/ABC_1234-2.JPG\n2025-12-24/ABC_1234.JPG"
                                    << "2025-12-24/ABC_1234-2.JPG";
        QTest::newRow("one target, the same bytes")
            << false << "IMG_1234.JPG"
            << "2025-12-24/ABC_1234.JPG" << true << "2025-12-24/ABC_1234.JPG"
            << "2025-12-24/ABC_1234.JPG";
        QTest::newRow("case differs, case-sensitive volume")
            << false << "img_1234.jpg"
            << "2025-12-24/abc_1234.jpg" << false << "2025-12-24/ABC_1234.JPG\n2025-12-24/abc_1234.jpg"
            << "2025-12-24/abc_1234.jpg";
        QTest::newRow("case differs, exFAT")
            << true << "img_1234.jpg"
            << "2025-12-24/abc_1234.jpg" << false << "2025-12-24/ABC_1234.JPG\n2025-12-24/abc_1234-2.jpg"
            << "2025-12-24/abc_1234-2.jpg";
    }
    void sameTargetInOneRun()
    {
        QFETCH(bool, exfat);
        QFETCH(QString, secondName);
        QFETCH(QString, secondTarget);
        QFETCH(bool, sameBytes);
        QFETCH(QString, files);
        QFETCH(QString, secondStored);
        TransferVolumes vol({}, exfat ? TransferVolumes::Download::Exfat : TransferVolumes::Download::Tmpfs);
        QVERIFY(vol.ok());
        if (exfat && !vol.mounted())
            QSKIP(("needs an exFAT volume through FUSE: " + vol.why()).c_str());
        const std::string second = secondName.toStdString();
        QVERIFY(writePicture(vol.camHost(), "DSC_1234.JPG", 9000, 71));
        QVERIFY(writePicture(vol.camHost(), second, 9000, sameBytes ? 71 : 72));
        addEntry(run.list, "DSC_1234.JPG", "2025-12-24/ABC_1234.JPG", true);
        addEntry(run.list, second.c_str(), secondTarget.toStdString().c_str(), true);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};

        run.command();
        const bool renamed = secondStored != secondTarget;
        QCOMPARE(run.shown,
                 (std::vector<std::string>{QUESTION, summary(2, true, sameBytes ? 1 : 0, renamed ? 1 : 0)}));
        QCOMPARE(filesBelow(vol.dlHost()), files.toStdString());
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_1234.JPG") == pictureBytes(9000, 71));
        QVERIFY(testsupport::readFile(vol.dlHost() + "/" + secondStored.toStdString()) ==
                pictureBytes(9000, sameBytes ? 71 : 72));
        QCOMPARE(filesBelow(vol.camHost()), std::string());
    }

    // A picture already in the download drawer costs one comparison and no write; the
    // deletion is still offered and removes only what this run proved.
    void deletesAfterAnIdenticalSkip()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        for (unsigned i = 1; i <= 3; ++i) {
            const std::string n = "IMG_000" + std::to_string(i) + ".JPG";
            QVERIFY(writePicture(vol.camHost(), n, 10000 * i, 90 + i));
            addEntry(run.list, n.c_str(), ("2025-12-24/" + n).c_str(), i != 2);
        }
        const std::string there = vol.dlHost() + "/2025-12-24/IMG_0001.JPG";
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        QVERIFY(writePicture(vol.dlHost() + "/2025-12-24", "IMG_0001.JPG", 10000, 91));
        const FileState before = fileState(there);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};

        run.command();
        QCOMPARE(run.shown, (std::vector<std::string>{QUESTION, summary(2, true, 1, 0)}));
        QVERIFY(sameState(fileState(there), before));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0003.JPG"));
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/IMG_0003.JPG") == pictureBytes(30000, 93));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0002.JPG"));
        QCOMPARE(namesInList(run.list), std::vector<std::string>{"IMG_0002.JPG"});
    }

    // The download path names the camera's drawer in another spelling, and the camera's
    // drawer is named like a date drawer: every copy would be the camera file itself. The
    // files are compared, not the paths: refused (stage 2, 202), nothing deleted.
    void refusesAliasedDownloadPath_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("target");
        QTest::newRow("/./") << "dot"
                             << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("//") << "slashes"
                            << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("x/..") << "up"
                              << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("symbolic link") << "link"
                                       << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("bind mount") << "bind"
                                    << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("/./, another target name") << "dot"
                                                  << "2025-12-24/ABC_0001.JPG";
    }
    void refusesAliasedDownloadPath()
    {
        QFETCH(QString, alias);
        QFETCH(QString, target);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string dcim = vol.camHost() + "/DCIM";
        QVERIFY(QDir().mkpath(QString::fromStdString(dcim + "/2025-12-24")));
        QVERIFY(QDir().mkpath(QString::fromStdString(dcim + "/x")));
        QVERIFY(writePicture(dcim + "/2025-12-24", "IMG_0001.JPG", 25000, 101));
        std::string download;
        const std::string a = alias.toStdString();
        if (a == "dot")
            download = vol.camHost() + "/./DCIM";
        else if (a == "slashes")
            download = vol.camHost() + "//DCIM";
        else if (a == "up")
            download = dcim + "/x/..";
        else if (a == "link") {
            download = tmp.path().toStdString() + "/link";
            QVERIFY(symlink(dcim.c_str(), download.c_str()) == 0);
        } else {
            if (!vol.mounted())
                QSKIP(("needs private mounts: " + vol.why()).c_str());
            download = tmp.path().toStdString() + "/bind";
            QVERIFY(QDir().mkpath(QString::fromStdString(download)));
            QVERIFY(mount(dcim.c_str(), download.c_str(), nullptr, MS_BIND, nullptr) == 0);
        }
        run.cam = TransferVolumes::below(vol.camRoot(), "DCIM/2025-12-24");
        run.dl = download;
        addEntry(run.list, "IMG_0001.JPG", target.toStdString().c_str(), true);
        run.deleteOption = true;
        run.answers = {1};

        run.command();
        if (a == "bind")
            testsupport::unmount(download);
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(202, "IMG_0001.JPG", 2)});
        QCOMPARE(filesBelow(dcim), std::string("2025-12-24/IMG_0001.JPG"));
        QVERIFY(testsupport::readFile(dcim + "/2025-12-24/IMG_0001.JPG") == pictureBytes(25000, 101));
        QCOMPARE(namesInList(run.list), std::vector<std::string>{"IMG_0001.JPG"});
    }

    // Another card of the same volume name and of the same shape (names, sizes and times
    // of the pictures) put in while the deletion question is open: none of its pictures was
    // copied, so none is deleted. Where the window sees the mount change, the requester says
    // that the camera changed; where it does not, the files themselves tell.
    void keepsASwappedCard_data()
    {
        QTest::addColumn<bool>("watchCamera");
        QTest::addColumn<QString>("text");
        QTest::newRow("the mount change seen") << true << QString(CAMERA_CHANGED);
        QTest::newRow("only the files tell") << false << QString(NOT_THE_COPIED);
    }
    void keepsASwappedCard()
    {
        QFETCH(bool, watchCamera);
        QFETCH(QString, text);
        TransferVolumes vol;
        BF_NEED_MOUNTS(vol);
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
        struct stat times[3];
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 11000 + i, 110 + i));
            QVERIFY(::stat((vol.camHost() + "/" + names[i]).c_str(), &times[i]) == 0);
            addEntry(run.list, names[i], (std::string("2025-12-24/") + names[i]).c_str(), true);
        }
        run.useVolumes(vol);
        run.deleteOption = true;
        run.watchCamera = watchCamera;
        bool swapped = false;
        run.answers = {1};
        run.onQuestion = [&] {
            swapped = vol.swapCard();
            for (unsigned i = 0; i < 3 && swapped; ++i) {
                const std::string path = vol.camHost() + "/" + names[i];
                const struct timespec when[2] = {times[i].st_atim, times[i].st_mtim};
                swapped = writePicture(vol.camHost(), names[i], 11000 + i, 120 + i) &&
                          ::utimensat(AT_FDCWD, path.c_str(), when, 0) == 0;
            }
        };

        run.command();
        QVERIFY(swapped);
        const std::string why = text.toStdString();
        QCOMPARE(run.shown,
                 (std::vector<std::string>{QUESTION, deleteFailure(3, "IMG_0001.JPG", 0, why.c_str()),
                                           summary(3, false)}));
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(testsupport::readFile(vol.camHost() + "/" + names[i]) ==
                    pictureBytes(11000 + i, 120 + i));
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + names[i]) ==
                    pictureBytes(11000 + i, 110 + i));
        }
        QCOMPARE(namesInList(run.list).size(), size_t(3));
    }

    // A sidecar (an XMP, a THM, a sound note) travels with its picture: copied beside it under
    // the stem the picture is stored with, proven like it, deleted with it only while it is
    // the copied one. One that cannot be copied is the picture's failure: nothing is deleted.
    void sidecarsTravelWithTheirPicture_data()
    {
        QTest::addColumn<int>(
            "fault"); // 0 none, 1 the sidecar is gone before the copy, 2 it changes before the deletion
        QTest::newRow("copied and deleted together") << 0;
        QTest::newRow("a sidecar that cannot be copied") << 1;
        QTest::newRow("a sidecar changed before the deletion") << 2;
    }
    void sidecarsTravelWithTheirPicture()
    {
        QFETCH(int, fault);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 40000, 180));
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.XMP", 3000, 181));
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.WAV", 70000, 182));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 41000, 183));
        addEntry(run.list, "IMG_0001.JPG", "2025-12-24/ABC_0001.JPG", true);
        addEntry(run.list, "IMG_0002.JPG", "2025-12-24/ABC_0002.JPG", true);
        run.list.first()->sidecars = {{"IMG_0001.XMP"}, {"IMG_0001.WAV"}};
        if (fault == 1)
            QVERIFY(::unlink((vol.camHost() + "/IMG_0001.WAV").c_str()) == 0);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        if (fault == 2)
            run.onQuestion = [&] {
                QVERIFY(testsupport::rewriteInPlace(vol.camHost() + "/IMG_0001.XMP", 10));
            };

        run.command();
        const std::string dated = vol.dlHost() + "/2025-12-24";
        if (fault == 1) {
            QCOMPARE(run.shown, std::vector<std::string>{copyFailure(205, "IMG_0001.WAV", 1)});
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0001.XMP\nIMG_0002.JPG"));
            return;
        }
        QCOMPARE(filesBelow(dated), std::string("ABC_0001.JPG\nABC_0001.WAV\nABC_0001.XMP\nABC_0002.JPG"));
        QVERIFY(testsupport::readFile(dated + "/ABC_0001.XMP") == pictureBytes(3000, 181));
        QVERIFY(testsupport::readFile(dated + "/ABC_0001.WAV") == pictureBytes(70000, 182));
        if (fault == 0) {
            QCOMPARE(run.shown, (std::vector<std::string>{QUESTION, summary(2, true)}));
            QCOMPARE(filesBelow(vol.camHost()), std::string());
        } else {
            QCOMPARE(run.shown,
                     (std::vector<std::string>{QUESTION, deleteFailure(1, "IMG_0001.XMP", 0, NOT_THE_COPIED),
                                               summary(2, false)}));
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.XMP"));
        }
    }

    // The file on the camera is deleted only while it is the copied one: the same size and
    // time, the same inode where the file system keeps inode numbers, and always the same
    // bytes at its start and its end. A file rewritten in place, its time set back, keeps
    // every number of its identity; only its bytes tell.
    void deletesOnlyTheCopiedBytes_data()
    {
        QTest::addColumn<int>("change"); // -1 none, -2 the inode number, else the offset of a changed byte
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unchanged") << -1 << true;
        QTest::newRow("first byte") << 0 << false;
        QTest::newRow("last byte of the first 64 KiB") << 65535 << false;
        QTest::newRow("first byte of the last 64 KiB") << 300000 - 65536 << false;
        QTest::newRow("last byte") << 299999 << false;
        QTest::newRow("another inode number") << -2 << false;
    }
    void deletesOnlyTheCopiedBytes()
    {
        QFETCH(int, change);
        QFETCH(bool, deleted);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string path = vol.camHost() + "/IMG_0001.JPG";
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 300000, 140));
        addEntry(run.list, "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        run.useVolumes(vol);
        QVERIFY(!run.loop(LOOP_copy, 1));
        PicEntry* entry = run.list.first();
        QVERIFY(entry->copied);
        if (change == -2)
            entry->copiedId.ino ^= 1;
        if (change >= 0)
            QVERIFY(testsupport::rewriteInPlace(path, size_t(change)));

        QCOMPARE(run.loop(LOOP_delete, 0), !deleted);
        QCOMPARE(QFileInfo::exists(QString::fromStdString(path)), !deleted);
        if (!deleted)
            QCOMPARE(run.shown,
                     std::vector<std::string>{deleteFailure(1, "IMG_0001.JPG", 0, NOT_THE_COPIED)});
    }

    // On exFAT (through FUSE, as SDXC cards are read) a file the kernel forgot comes back with
    // another inode number: the same card is deleted all the same, a file rewritten in place
    // is not.
    void cardsWithoutInodeNumbers_data()
    {
        QTest::addColumn<bool>("rewrite");
        QTest::newRow("the same card, its files forgotten") << false;
        QTest::newRow("a picture rewritten in place") << true;
    }
    void cardsWithoutInodeNumbers()
    {
        QFETCH(bool, rewrite);
        TransferVolumes vol({}, TransferVolumes::Download::Tmpfs, TransferVolumes::Camera::Exfat);
        BF_NEED_MOUNTS(vol);
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG"};
        for (unsigned i = 0; i < 2; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 90000 + 70000 * i, 160 + i));
            addEntry(run.list, names[i], (std::string("2025-12-24/") + names[i]).c_str(), true);
        }
        run.useVolumes(vol);
        QVERIFY(!run.loop(LOOP_copy, 2));
        // As the kernel hands them out after it forgot the files; where the caches can be
        // dropped (as root) they really are new.
        for (size_t i = 0; i < run.list.size(); ++i)
            run.list.at(i)->copiedId.ino += 1000;
        testsupport::dropCaches();
        if (rewrite)
            QVERIFY(testsupport::rewriteInPlace(vol.camHost() + "/IMG_0002.JPG", 100000));

        QCOMPARE(run.loop(LOOP_delete, 0), rewrite);
        QCOMPARE(filesBelow(vol.camHost()), std::string(rewrite ? "IMG_0002.JPG" : ""));
        for (unsigned i = 0; i < 2; ++i)
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + names[i]) ==
                    pictureBytes(90000 + 70000 * i, 160 + i));
    }

    // The camera's mount as the transfer began on it: another card, or the same one mounted
    // anew, is a change, also when it was taken out and put back between two looks.
    void cameraCheckSeesEveryNewMount_data()
    {
        QTest::addColumn<int>("how"); // 0 nothing, 1 another card, 2 out and in, seen between
        QTest::newRow("the same mount") << 0;
        QTest::newRow("the same mount, the camera drawer gone") << 3;
        QTest::newRow("another card") << 1;
        QTest::newRow("out and in again, noticed in between") << 2;
    }
    void cameraCheckSeesEveryNewMount()
    {
        QFETCH(int, how);
        TransferVolumes vol;
        BF_NEED_MOUNTS(vol);
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.camHost() + "/DCIM")));
        transfer::CameraCheck check;
        check.begin(TransferVolumes::below(vol.camRoot(), how == 3 ? "DCIM/100TEST" : "DCIM").c_str());
        QVERIFY(!check.changed());
        if (how == 1) {
            QVERIFY(vol.swapCard());
            QVERIFY(QDir().mkpath(QString::fromStdString(vol.camHost() + "/DCIM")));
        }
        if (how == 2) {
            QVERIFY(testsupport::unmount(vol.camHost()));
            check.noteMountChange();
            QVERIFY(testsupport::mountTmpfs(vol.camHost(), "size=64m"));
            QVERIFY(QDir().mkpath(QString::fromStdString(vol.camHost() + "/DCIM")));
            check.noteMountChange();
        }
        const bool changed = how == 1 || how == 2;
        QCOMPARE(check.changed(), changed);
        QCOMPARE(check.changed(), changed); // and stays so
    }

    // A camera read that ends early (a card reader, a FUSE driver or a phone may end a read
    // without an error), at the first and at the second picture of a run: the picture cut
    // short is not counted and nothing of it stands in the download drawer, the pictures
    // before it are copied and proven, nothing after it is touched, nothing is deleted.
    void cameraReadEndsEarly_data()
    {
        QTest::addColumn<int>("picture");
        QTest::newRow("at the first picture") << 1;
        QTest::newRow("at the second picture") << 2;
    }
    void cameraReadEndsEarly()
    {
        QFETCH(int, picture);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
        const size_t size = 2 * transfer::COPY_BUFFER_SIZE + 5000;
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], size, 170 + i));
            addEntry(run.list, names[i], (std::string("2025-12-24/") + names[i]).c_str(), true);
        }
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        // The camera file's second read finds its end: only the first MiB comes.
        testsupport::FaultInjector faults;
        cutShortOnRead(faults, picture, transfer::COPY_BUFFER_SIZE);

        run.command();
        const std::string text = QString::asprintf("Von der Kamera kamen nur %lld von %lld Bytes",
                                                   static_cast<long long>(transfer::COPY_BUFFER_SIZE),
                                                   static_cast<long long>(size))
                                     .toStdString();
        QCOMPARE(run.shown, std::vector<std::string>{
                                copyFailure(platform::mapErrno(EIO), names[picture - 1], 3, text.c_str())});
        std::string copiedBefore;
        for (int i = 0; i < picture - 1; ++i) {
            copiedBefore += std::string(copiedBefore.empty() ? "" : "\n") + "2025-12-24/" + names[i];
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + names[i]) ==
                    pictureBytes(size, 170 + i));
        }
        QCOMPARE(filesBelow(vol.dlHost()), copiedBefore);
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG"));
        for (unsigned i = 0; i < 3; ++i)
            QVERIFY(testsupport::readFile(vol.camHost() + "/" + names[i]) == pictureBytes(size, 170 + i));
        QCOMPARE(faults.altered(CallKind::Read), 1);
        QCOMPARE(run.progress, std::to_string(picture - 1) + " of 3");
    }

    // The look just before the unlink fails: the file counts as not deleted and stays.
    void keepsAFileItCannotLookAt()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 8000, 150));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 8100, 151));
        addEntry(run.list, "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        addEntry(run.list, "IMG_0002.JPG", "2025-12-24/IMG_0002.JPG", true);
        run.useVolumes(vol);
        QVERIFY(!run.loop(LOOP_copy, 2));
        {
            testsupport::FaultInjector faults;
            faults.failAt(testsupport::CallKind::Stat, 1, EIO);
            QVERIFY(run.loop(LOOP_delete, 0));
        }
        QCOMPARE(run.shown,
                 std::vector<std::string>{deleteFailure(1, "IMG_0001.JPG", platform::mapErrno(EIO))});
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG"));
        QCOMPARE(namesInList(run.list), std::vector<std::string>{"IMG_0001.JPG"});
    }

    // A write-protected download volume without the date drawer: the drawer's creation
    // says why (214), not the missing drawer that follows from it.
    void reportsWhyTheDateDrawerIsMissing()
    {
        TransferVolumes vol;
        BF_NEED_MOUNTS(vol);
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 5000, 130));
        QVERIFY(vol.remountReadOnly(false));
        addEntry(run.list, "IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        run.useVolumes(vol);
        QVERIFY(run.loop(LOOP_copy, 1));
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(214, "IMG_0001.JPG", 2)});
    }

    // Two cards with the same picture names imported on one day into one download drawer,
    // then the second card once more: every picture of both cards stands there, byte for
    // byte; the second import of a card writes nothing.
    void secondCardSameDay()
    {
        TransferVolumes vol;
        BF_NEED_MOUNTS(vol);
        run.useVolumes(vol);
        run.deleteOption = true;
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG"};
        auto insertCard = [&](unsigned seed) {
            bool ok = vol.swapCard();
            run.list.clear();
            for (unsigned i = 0; i < 2 && ok; ++i) {
                ok = writePicture(vol.camHost(), names[i], 7000 + 10 * i + seed, seed + i);
                addEntry(run.list, names[i], (std::string("2025-12-24/") + names[i]).c_str(), true);
            }
            return ok;
        };

        QVERIFY(insertCard(200));
        run.answers = {1};
        run.command();
        QVERIFY(insertCard(300));
        run.answers = {1};
        run.command();
        const std::string afterTwo = filesBelow(vol.dlHost());
        QVERIFY(insertCard(300));
        run.answers = {0}; // keep the card this time
        run.command();
        // The target column shows the name the picture stands under.
        QCOMPARE(targetOf(run.list, "IMG_0002.JPG"), std::string("2025-12-24/IMG_0002-2.JPG"));

        QCOMPARE(run.shown,
                 (std::vector<std::string>{QUESTION, summary(2, true), QUESTION, summary(2, true, 0, 2),
                                           QUESTION, summary(2, false, 2, 0)}));
        QCOMPARE(afterTwo, std::string("2025-12-24/IMG_0001-2.JPG\n2025-12-24/IMG_0001.JPG\n"
                                       "2025-12-24/IMG_0002-2.JPG\n2025-12-24/IMG_0002.JPG"));
        QCOMPARE(filesBelow(vol.dlHost()), afterTwo);
        for (unsigned i = 0; i < 2; ++i) {
            const std::string stem = std::string(names[i]).substr(0, 8);
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + names[i]) ==
                    pictureBytes(7000 + 10 * i + 200, 200 + i));
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + stem + "-2.JPG") ==
                    pictureBytes(7000 + 10 * i + 300, 300 + i));
        }
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG"));
    }

    // A stop (CTRL-C, a logout) asked for at a file boundary: the run ends there. The copy
    // waiting for its proof is proven and named, the one written after it is taken back;
    // the pictures before stand whole under their names, nothing else is in the drawer (no
    // temporary file, no half name), only they count as copied, and no deletion is offered
    // although the option is on and the answer would be yes. The loop asks before each copy
    // starts and, from the second on, once more when it is written while the one before it
    // waits for its proof: with four pictures the asks are 1 before the first, 2 before the
    // second, 3 the second written, 4 before the third ... 7 the last written.
    void stopsAtAFileBoundary_data()
    {
        QTest::addColumn<int>("ask");
        QTest::addColumn<int>("copied");
        QTest::newRow("before the first") << 1 << 0;
        QTest::newRow("before the second") << 2 << 1;
        QTest::newRow("the second written") << 3 << 1;
        QTest::newRow("before the third") << 4 << 2;
        QTest::newRow("before the last") << 6 << 3;
        QTest::newRow("the last written") << 7 << 3;
        QTest::newRow("never") << 0 << 4;
    }
    void stopsAtAFileBoundary()
    {
        QFETCH(int, ask);
        QFETCH(int, copied);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::vector<std::string> names{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"};
        for (unsigned i = 0; i < names.size(); ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 40000 + 100 * i, 500 + i));
            addEntry(run.list, names[i].c_str(), ("2025-12-24/" + names[i]).c_str(), true);
        }
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        run.stopAt = ask;

        const transfer::RunResult r = run.command();
        if (ask == 0) {
            QCOMPARE(r.end, transfer::RunEnd::Copied);
            QCOMPARE(run.shown, (std::vector<std::string>{QUESTION, summary(4, true)}));
            return;
        }
        QCOMPARE(r.end, transfer::RunEnd::Stopped);
        QCOMPARE(run.stopAsks, ask); // not asked again after it said yes
        QCOMPARE(r.counts.copied, long(copied));
        QVERIFY(r.counts.stopped);
        QVERIFY(!r.deleted);
        QCOMPARE(run.shown, std::vector<std::string>{stopped(copied, 4)});
        QCOMPARE(run.progress, std::to_string(copied) + " of 4");
        std::string stored;
        for (int i = 0; i < copied; ++i) {
            stored += std::string(i ? "\n" : "") + "2025-12-24/" + names[size_t(i)];
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + names[size_t(i)]) ==
                    pictureBytes(40000 + 100 * size_t(i), 500 + unsigned(i)));
        }
        QCOMPARE(filesBelow(vol.dlHost()), stored);
        QCOMPARE(filesBelow(vol.camHost()),
                 std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG\nIMG_0004.JPG"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(run.list.at(size_t(i))->copied, i < copied);
    }

    // A stop asked for while a file larger than the copy buffer is read (a slow phone): the
    // loop asks between its reads too, and the run ends at once, before that file's end. The
    // 3 MiB second picture asks after each full buffer: 3 and 4 inside it, so 4 stops inside
    // it; the copy of the first still counts, nothing of the second stays.
    void stopsInsideALargeFile()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::vector<std::string> names{"IMG_0001.JPG", "IMG_0002.JPG"};
        QVERIFY(writePicture(vol.camHost(), names[0], 40000, 500));
        QVERIFY(writePicture(vol.camHost(), names[1], 3 * transfer::COPY_BUFFER_SIZE, 501));
        for (const std::string& name : names)
            addEntry(run.list, name.c_str(), ("2025-12-24/" + name).c_str(), true);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        run.stopAt = 4;
        const transfer::RunResult r = run.command();
        QCOMPARE(r.end, transfer::RunEnd::Stopped);
        QCOMPARE(run.stopAsks, 4);
        QCOMPARE(r.counts.copied, 1L);
        QVERIFY(!r.deleted);
        QCOMPARE(run.shown, std::vector<std::string>{stopped(1, 2)});
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG"));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG"));
    }

    // A large picture that already stands at its target is compared with it byte for byte
    // before it is left alone; a stop during that comparison ends the run there too, and
    // the copy already there is not touched.
    void stopsWhileALargeFileIsCompared()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::vector<std::string> names{"IMG_0001.JPG", "IMG_0002.JPG"};
        QVERIFY(writePicture(vol.camHost(), names[0], 40000, 502));
        QVERIFY(writePicture(vol.camHost(), names[1], 3 * transfer::COPY_BUFFER_SIZE, 503));
        const std::string there = vol.dlHost() + "/2025-12-24/" + names[1];
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        QVERIFY(testsupport::writeFile(there, pictureBytes(3 * transfer::COPY_BUFFER_SIZE, 503)));
        const std::string before = testsupport::readFile(there);
        for (const std::string& name : names)
            addEntry(run.list, name.c_str(), ("2025-12-24/" + name).c_str(), true);
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        run.stopAt = 4;
        const transfer::RunResult r = run.command();
        QCOMPARE(r.end, transfer::RunEnd::Stopped);
        QCOMPARE(run.stopAsks, 4);
        QCOMPARE(r.counts.copied, 1L);
        QVERIFY(!r.deleted);
        QCOMPARE(run.shown, std::vector<std::string>{stopped(1, 2)});
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG"));
        QVERIFY(testsupport::readFile(there) == before);
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG"));
    }

    // Between the reads of a file larger than the copy buffer the window is told how far its
    // copy came, with the pictures read before it (the first waits for its proof while the
    // second is read); a small file, read at once, tells nothing.
    void tellsHowFarALargeFileCame()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const size_t mib = transfer::COPY_BUFFER_SIZE;
        const std::vector<std::pair<std::string, size_t>> pictures{
            {"IMG_0001.JPG", 40000}, {"IMG_0002.JPG", 3 * mib + 5000}, {"IMG_0003.JPG", 2 * mib}};
        for (unsigned i = 0; i < pictures.size(); ++i) {
            QVERIFY(writePicture(vol.camHost(), pictures[i].first, pictures[i].second, 560 + i));
            addEntry(run.list, pictures[i].first.c_str(), ("2025-12-24/" + pictures[i].first).c_str(), true);
        }
        run.useVolumes(vol);
        QVERIFY(!run.loop(LOOP_copy, 3));
        const std::string second = " of " + std::to_string(3 * mib + 5000);
        const std::string third = " of " + std::to_string(2 * mib);
        QCOMPARE(run.reads, (std::vector<std::string>{"1 of 3: " + std::to_string(mib) + second,
                                                      "1 of 3: " + std::to_string(2 * mib) + second,
                                                      "1 of 3: " + std::to_string(3 * mib) + second,
                                                      "2 of 3: " + std::to_string(mib) + third,
                                                      "2 of 3: " + std::to_string(2 * mib) + third}));
        QCOMPARE(run.progress, std::string("3 of 3"));
    }

    // A stop while the first copy waits for its proof, and that proof fails: the failure
    // is reported as any (the run did not simply stop), nothing is left in the drawer.
    void stopWhoseLastProofFails()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(putThreePictures(run.list, vol, 20000, 520));
        run.useVolumes(vol);
        run.deleteOption = true;
        run.answers = {1};
        run.stopAt = 3; // the second written
        transfer::RunResult r;
        {
            testsupport::FaultInjector faults;
            faults.failAt(CallKind::Rename, 1, EACCES);
            r = run.command();
        }
        QCOMPARE(r.end, transfer::RunEnd::CopyFailed);
        QVERIFY(!r.counts.stopped);
        QCOMPARE(run.shown, std::vector<std::string>{copyFailure(223, "IMG_0001.JPG", 3)});
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
    }

    // What a killed run left in a date drawer (temporary files of its copies) is removed
    // before the run's first copy into that drawer, and only there: a drawer the run does
    // not write keeps its own, a hidden file of another name stays, and the drawer is swept
    // once per run (a leftover that comes meanwhile waits for the next run).
    void sweepsWhatAKilledRunLeft()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(putThreePictures(run.list, vol, 20000, 540));
        const std::string day = vol.dlHost() + "/2025-12-24";
        const std::string otherDay = vol.dlHost() + "/2025-12-23";
        QVERIFY(QDir().mkpath(QString::fromStdString(day)));
        QVERIFY(QDir().mkpath(QString::fromStdString(otherDay)));
        QVERIFY(testsupport::writeFile(day + "/.IMG_0001.JPG.bildfuchs-part-Kx9Q2a", "half"));
        QVERIFY(testsupport::writeFile(day + "/.IMG_0002.JPG.bildfuchs-part-7bQm0Z", "half"));
        QVERIFY(testsupport::writeFile(day + "/.notes", "mine"));
        QVERIFY(testsupport::writeFile(otherDay + "/.IMG_0009.JPG.bildfuchs-part-aaaaaa", "half"));
        run.useVolumes(vol);
        // Every file counts as older than the start: the run's own are kept by their locks.
        timespec later{};
        clock_gettime(CLOCK_REALTIME_COARSE, &later);
        later.tv_sec += 3600;
        run.staleBefore = later;
        {
            testsupport::FaultInjector faults;
            faults.onCall(CallKind::Rename, 1, [&] {
                QVERIFY(testsupport::writeFile(day + "/.IMG_0005.JPG.bildfuchs-part-bbbbbb", "late"));
            });
            QCOMPARE(run.command().end, transfer::RunEnd::Copied);
        }
        QCOMPARE(filesBelow(vol.dlHost()),
                 std::string("2025-12-23/.IMG_0009.JPG.bildfuchs-part-aaaaaa\n"
                             "2025-12-24/.IMG_0005.JPG.bildfuchs-part-bbbbbb\n2025-12-24/.notes\n"
                             "2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG\n2025-12-24/IMG_0003.JPG"));
        for (unsigned i = 0; i < 3; ++i)
            QVERIFY(storedWhole(vol, i, 20000, 540));
    }

    // A copy holds its temporary file locked from its creation until it has its name, also
    // while it is proven (its writing descriptor closed by then): a sweep of another program
    // meanwhile, for which every file is old enough, takes none of the run's.
    void runningCopiesAreHeld()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(putThreePictures(run.list, vol, 30000, 560));
        run.useVolumes(vol);
        const std::string day = vol.dlHost() + "/2025-12-24";
        timespec later{};
        clock_gettime(CLOCK_REALTIME_COARSE, &later);
        later.tv_sec += 3600;
        std::string atRename;
        long sweptMeanwhile = -1;
        int heldByOthers = 0;
        {
            testsupport::FaultInjector faults;
            faults.onCall(CallKind::Rename, 1, [&] {
                atRename = filesBelow(vol.dlHost());
                for (const QString& n :
                     QDir(QString::fromStdString(day)).entryList(QDir::Files | QDir::Hidden)) {
                    const int fd = open((day + "/" + n.toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
                        ++heldByOthers;
                    if (fd >= 0)
                        close(fd);
                }
                sweptMeanwhile = transfer::sweepTemporaries(day.c_str(), later);
            });
            QVERIFY(!run.loop(LOOP_copy, 3));
        }
        QVERIFY(run.shown.empty());
        QCOMPARE(QString::fromStdString(atRename).split('\n').size(), 2); // the two temporary files
        QCOMPARE(heldByOthers, 2);
        QCOMPARE(sweptMeanwhile, 0L);
        QCOMPARE(filesBelow(vol.dlHost()),
                 std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG\n2025-12-24/IMG_0003.JPG"));
        for (unsigned i = 0; i < 3; ++i)
            QVERIFY(storedWhole(vol, i, 30000, 560));
    }
};

QTEST_GUILESS_MAIN(TestTransferLoop)
#include "test_transferloop.moc"
