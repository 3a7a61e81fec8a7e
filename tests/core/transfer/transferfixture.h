#pragma once
// Test fixture of the transfer: a camera and a download volume, real files, real faults.
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "core/piclist/entry.h"

// Deterministic bytes that differ between seeds.
std::string pictureBytes(size_t length, unsigned seed);

// Writes pictureBytes(size, seed) to dir/name.
bool writePicture(const std::string& dir, const std::string& name, size_t size, unsigned seed);

// Every file below dir (hidden ones too), relative to dir, sorted, joined with "\n".
std::string filesBelow(const std::string& dir);

// Two volumes named CAM and DL: tmpfs mounts under a private media root when the process
// may mount, else plain folders addressed by host paths (then faults cannot be made).
class TransferVolumes {
public:
    enum class Download { Tmpfs, Exfat };
    enum class Camera { Tmpfs, Exfat };
    // dlOptions are tmpfs options of the download volume, such as "size=1m". An exFAT
    // volume (a FAT-family file system through FUSE, as on SDXC cards, whose inode numbers
    // change when the kernel forgets a file) is mounted() only when it could be made; then
    // the other volume is mounted too.
    explicit TransferVolumes(const std::string& dlOptions = {}, Download kind = Download::Tmpfs,
                             Camera camera = Camera::Tmpfs);
    ~TransferVolumes();

    bool ok() const { return ok_; }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

    // Host folders of the two volumes.
    std::string camHost() const { return camHost_; }
    std::string dlHost() const { return dlHost_; }
    // Program paths of the volume roots ("CAM:" or the host folder).
    std::string camRoot() const;
    std::string dlRoot() const;
    // The program path of a folder below a volume root.
    static std::string below(const std::string& root, const std::string& rest);

    bool remountReadOnly(bool camera);
    // Takes the camera out and puts another card of the same name in (an empty tmpfs).
    bool swapCard();

private:
    QTemporaryDir tmp_;
    std::string camHost_, dlHost_;
    bool ok_ = false, mounted_ = false;
    std::string why_;
};

namespace testsupport {
class FaultInjector;
}

// The safety steps of one copy as table rows: columns "kind" (a call kind; -1 for the
// reads of the read-back, from open nth on; -3 the camera file's second read after open
// nth), "nth" (counted from the copy's start: open 1 the source, 2 the temporary file, 3 its
// read-back; close 1 the temporary file), "err" and "code" shown, and "after": the call is
// really made and then reports err (else it fails before it is made).
void addSafetyStepRows();
struct SafetyStep {
    int kind, nth, err;
    long code;
    bool after = false;
};
// The current row, and faults armed with it.
SafetyStep fetchSafetyStep();
void armSafetyStep(testsupport::FaultInjector& faults, const SafetyStep& step);
// In a test function: the volumes must be there and really mounted, else the test skips.
#define BF_NEED_MOUNTS(vol)                                                                                  \
    do {                                                                                                     \
        QVERIFY((vol).ok());                                                                                 \
        if (!(vol).mounted())                                                                                \
            QSKIP(("needs private mounts: " + (vol).why()).c_str());                                         \
    } while (0)

// The camera file of the picture-th copy of a run ends early after bytes (a multiple of the
// copy buffer): its reads find its end there without an error, as a card reader or a FUSE
// driver may end them, while its size says more. The file itself stays as it is.
void cutShortOnRead(testsupport::FaultInjector& faults, int picture, size_t bytes);

// Adds a ticked or unticked entry to list.
void addEntry(BilderListe& list, const char* name, const char* target, bool ticked,
              const char* date = "2025-12-24");
// The camera names of the entries of list, in order.
std::vector<std::string> namesInList(const BilderListe& list);
