/*
 * Builds the ground that picture transfer tests run on: generated picture files, a camera and a
 * download volume, list entries, and faults set to strike at chosen system calls. A
 * TransferVolumes object mounts both volumes or falls back to two plain folders, and mounted_ then
 * decides which root names it gives out and whether remounting or swapping can work. For the
 * failure tests, addSafetyStepRows fills the data table, fetchSafetyStep reads the current row
 * back, and armSafetyStep turns it into a fault, which has to be armed before the copy starts.
 */
#include "core/transfer/transferfixture.h"

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include "platform/doserror.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"
#include "core/transfer/copyfile.h"

// A xorshift generator started from the seed, so equal length and seed give equal bytes and a test
// can rebuild the expected content instead of keeping it. A shorter length gives the beginning of
// a longer picture with the same seed.
std::string pictureBytes(size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

bool writePicture(const std::string& dir, const std::string& name, size_t size, unsigned seed)
{
    return testsupport::writeFile(dir + "/" + name, pictureBytes(size, seed));
}

// Gives relative paths, one per line, so a whole tree can be compared with one string. Hidden
// files count, so a leftover temporary file shows up; an empty folder does not.
std::string filesBelow(const std::string& dir)
{
    std::vector<std::string> names;
    QDir base(QString::fromStdString(dir));
    QDirIterator it(base.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.push_back(base.relativeFilePath(it.next()).toStdString());
    // QDirIterator promises no order, so without sorting the result could differ between runs.
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& n : names)
        all += (all.empty() ? "" : "\n") + n;
    return all;
}

TransferVolumes::TransferVolumes(const std::string& dlOptions, Download kind, Camera camera)
{
    if (!tmp_.isValid()) {
        why_ = "no temporary folder";
        return;
    }
    std::string root = tmp_.path().toStdString();
    camHost_ = root + "/CAM";
    dlHost_ = root + "/DL";
    std::string reason;
    // Runs only once the camera volume is mounted. dlOptions matters for tmpfs alone; an exFAT
    // volume ignores it.
    auto mountDownload = [&] {
        if (kind == Download::Exfat)
            return testsupport::mountExfat(root + "/dl.img", dlHost_, 32, &reason);
        return testsupport::mountTmpfs(dlHost_, dlOptions.empty() ? "size=64m" : dlOptions);
    };
    // The namespace must be entered first, so that both mounts are made inside it; the && stops at
    // the first step that fails.
    const bool camMounted =
        testsupport::enterMountNamespace(&reason) &&
        (camera == Camera::Exfat ? testsupport::mountExfat(root + "/cam.img", camHost_, 32, &reason)
                                 : testsupport::mountTmpfs(camHost_, "size=64m"));
    if (camMounted && mountDownload()) {
        mounted_ = true;
        setenv("BILDFUCHS_MEDIA", root.c_str(), 1);
    } else {
        // Both volumes are mounted or neither is: a camera mounted alone is taken off again, so
        // that both roots become plain folders.
        if (camMounted)
            testsupport::unmount(camHost_);
        why_ = reason.empty() ? "cannot mount tmpfs" : reason;
        QDir().mkpath(QString::fromStdString(camHost_));
        QDir().mkpath(QString::fromStdString(dlHost_));
    }
    // Set after the fallback too. Only a missing temporary folder leaves it unset, while why_
    // tells why there are no real mounts.
    ok_ = true;
}

TransferVolumes::~TransferVolumes()
{
    if (mounted_) {
        if (umount2(camHost_.c_str(), 0) != 0)
            testsupport::unmount(camHost_);
        // A plain unmount, so that the FUSE driver ends and its loop device is freed.
        if (umount2(dlHost_.c_str(), 0) != 0)
            testsupport::unmount(dlHost_);
    }
}

std::string TransferVolumes::camRoot() const
{
    return mounted_ ? "CAM:" : camHost_;
}
std::string TransferVolumes::dlRoot() const
{
    return mounted_ ? "DL:" : dlHost_;
}

// A volume root takes no slash after its colon: "CAM:" and "a/b" give "CAM:a/b", while a folder
// "/x/CAM" gives "/x/CAM/a/b". An empty rest returns the root unchanged.
std::string TransferVolumes::below(const std::string& root, const std::string& rest)
{
    if (rest.empty())
        return root;
    if (!root.empty() && root.back() == ':')
        return root + rest;
    return root + "/" + rest;
}

// Returns false on plain folders, which have no mount to change. A remount keeps the files already
// there.
bool TransferVolumes::remountReadOnly(bool camera)
{
    if (!mounted_)
        return false;
    const std::string& dir = camera ? camHost_ : dlHost_;
    return mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// The new card is an empty tmpfs, whatever the camera was before. If the unmount fails, nothing is
// mounted over the old card.
bool TransferVolumes::swapCard()
{
    return mounted_ && testsupport::unmount(camHost_) && testsupport::mountTmpfs(camHost_, "size=64m");
}

void cutShortOnRead(testsupport::FaultInjector& faults, int picture, size_t bytes)
{
    // Each copy opens the camera file, its temporary file and the temporary file again for
    // the read-back; the temporary file's open comes after the camera file's size was taken
    // and just before its reads, each of a whole buffer.
    const int reads = static_cast<int>(bytes / transfer::COPY_BUFFER_SIZE);
    // Pictures count from 1: the first one's temporary file is open number 2, the second one's is
    // number 5. The read count is taken inside the callback, because reads made earlier shift the
    // numbering. With bytes at two and a half buffers, reads is 2 and the third read is cut to
    // nothing.
    faults.onCall(testsupport::CallKind::Open, 2 + 3 * (picture - 1), [&faults, reads] {
        faults.shortenAt(testsupport::CallKind::Read, faults.calls(testsupport::CallKind::Read) + reads + 1,
                         0);
    });
}

// The list picks the position itself, so namesInList may return another order than that of the
// calls.
void addEntry(BilderListe& list, const char* name, const char* target, bool ticked, const char* date)
{
    auto entry = std::make_unique<PicEntry>();
    entry->checked = ticked;
    entry->text[COL_DATE] = date;
    entry->text[COL_NAME] = name;
    entry->text[COL_DEST] = target;
    list.insertSorted(std::move(entry));
}

std::vector<std::string> namesInList(const BilderListe& list)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < list.size(); ++i)
        names.push_back(list.at(i)->column(COL_NAME));
    return names;
}

// A kind of zero or more is a CallKind, and nth counts calls of that kind. Negative kinds aim at
// reads, and nth then counts opens: -3 with 1 is the camera file, -1 with 3 the read-back. The
// values in each row must follow the order of the columns.
void addSafetyStepRows()
{
    using testsupport::CallKind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("err");
    QTest::addColumn<long>("code");
    QTest::addColumn<bool>("after");
    const long eio = platform::mapErrno(EIO);
    auto row = [](const char* name, int kind, int nth, int err, long code, bool after = false) {
        QTest::newRow(name) << kind << nth << err << code << after;
    };
    row("early write-back of the copy", int(CallKind::Writeback), 1, EIO, eio);
    row("early write-back, disk full", int(CallKind::Writeback), 1, ENOSPC, 221L);
    row("fsync of the copy", int(CallKind::Fsync), 1, EIO, eio);
    row("fsync of the copy, disk full", int(CallKind::Fsync), 1, ENOSPC, 221L);
    row("close of the copy", int(CallKind::Close), 1, EDQUOT, 221L);
    row("read-back cannot open", int(CallKind::Open), 3, EACCES, 224L);
    row("read-back read fails", -1, 3, EIO, eio);
    row("rename", int(CallKind::Rename), 1, EACCES, 223L);
    row("fsync of the drawer", int(CallKind::SyncDir), 1, EIO, eio);
    // The call really made, then reporting the error: what follows a real failure.
    row("camera read fails", -3, 1, EIO, eio, true);
    row("write of the copy reports EIO", int(CallKind::Write), 1, EIO, eio, true);
    row("write of the copy, disk full", int(CallKind::Write), 1, ENOSPC, 221L, true);
    row("early write-back reports EIO", int(CallKind::Writeback), 1, EIO, eio, true);
    row("fsync of the copy reports EIO", int(CallKind::Fsync), 1, EIO, eio, true);
    row("close of the copy reports EIO", int(CallKind::Close), 1, EIO, eio, true);
    row("read-back read reports EIO", -1, 3, EIO, eio, true);
    row("fsync of the drawer reports EIO", int(CallKind::SyncDir), 1, EIO, eio, true);
}

// Looks the values up by name in the row now running, so it works only inside a data-driven test.
// Each type must match the one given to addColumn.
SafetyStep fetchSafetyStep()
{
    SafetyStep step{};
    step.kind = *static_cast<int*>(QTest::qData("kind", qMetaTypeId<int>()));
    step.nth = *static_cast<int*>(QTest::qData("nth", qMetaTypeId<int>()));
    step.err = *static_cast<int*>(QTest::qData("err", qMetaTypeId<int>()));
    step.code = *static_cast<long*>(QTest::qData("code", qMetaTypeId<long>()));
    step.after = *static_cast<bool*>(QTest::qData("after", qMetaTypeId<bool>()));
    return step;
}

void armSafetyStep(testsupport::FaultInjector& faults, const SafetyStep& step)
{
    using testsupport::CallKind;
    const int err = step.err;
    const bool after = step.after;
    // With after set, the call is carried out and then reports -1 with err; otherwise it fails
    // without being made.
    if (step.kind >= 0) {
        if (after)
            faults.replaceAt(CallKind(step.kind), step.nth, -1, err);
        else
            faults.failAt(CallKind(step.kind), step.nth, err);
        return;
    }
    if (step.kind == -3) {
        // The second read after the camera file's open: its first chunk is in, the copy
        // under way.
        faults.onCall(CallKind::Open, step.nth, [&faults, err, after] {
            const int nth = faults.calls(CallKind::Read) + 2;
            if (after)
                faults.replaceAt(CallKind::Read, nth, -1, err);
            else
                faults.failAt(CallKind::Read, nth, err);
        });
        return;
    }
    // Every read after the read-back's open, or the first one really made.
    faults.onCall(CallKind::Open, step.nth, [&faults, err, after] {
        if (after)
            faults.replaceAt(CallKind::Read, faults.calls(CallKind::Read) + 1, -1, err);
        else
            faults.failFrom(CallKind::Read, 1, err);
    });
}
