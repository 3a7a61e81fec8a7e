#pragma once
// Test fixture of the transfer: a camera and a download volume, real files, real faults.
#include <memory>
#include <string>

#include <QTemporaryDir>

// Deterministic bytes that differ between seeds.
std::string pictureBytes(size_t length, unsigned seed);

// Every file below dir (hidden ones too), relative to dir, sorted, joined with "\n".
std::string filesBelow(const std::string& dir);

// Two volumes named CAM and DL: tmpfs mounts under a private media root when the process
// may mount, else plain folders addressed by host paths (then faults cannot be made).
class TransferVolumes {
public:
    // dlOptions are tmpfs options of the download volume, such as "size=1m".
    explicit TransferVolumes(const std::string& dlOptions = {});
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

private:
    QTemporaryDir tmp_;
    std::string camHost_, dlHost_;
    bool ok_ = false, mounted_ = false;
    std::string why_;
};

namespace testsupport {
class FaultInjector;
}

// The safety steps of one copy as table rows: columns "kind" (a call kind, or -1 for the
// reads of the read-back), "nth" (counted from the copy's start: open 1 the source, 2 the
// temporary file, 3 its read-back; close 1 the temporary file), "err" and "code" shown.
void addSafetyStepRows();
struct SafetyStep {
    int kind, nth, err;
    long code;
};
// The current row, and faults armed with it.
SafetyStep fetchSafetyStep();
void armSafetyStep(testsupport::FaultInjector& faults, const SafetyStep& step);

// Adds a ticked or unticked entry to the picture list of gb_GUI.
void addEntry(const char* name, const char* target, bool ticked, const char* date = "2025-12-24");
