/*
 * Takes one transfer through a chain of gates: something ticked, enough room, a complete copy run,
 * a yes to the question. The first gate that does not open ends the run, and the result says
 * where. The delete run goes by the marks the copy run leaves in the entries, so both must walk
 * the same list, copy first.
 */
#include "core/transfer/transferrun.h"

#include <cstdlib>
#include <string>

#include "core/transfer/copyfile.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace transfer {

namespace {

unsigned long long inUnits(unsigned long long bytes, unsigned long long unit)
{
    // unit must not be 0. With a unit of 4096, 1 byte gives 4096 and 4097 bytes give 8192.
    return bytes == 0 ? 0 : (bytes + unit - 1) / unit * unit;
}

unsigned long long sidecarSize(const BilderListe& list, const PicEntry& entry, const Sidecar& sidecar,
                               const char* camPath, card::PictureSource& source)
{
    const std::string folder = list.cameraFolder(entry, camPath);
    char path[PATH_BUFFER];
    platform::FileType type{};
    platform::FileId id;
    if (joinPath(path, sizeof path, folder.c_str(), sidecar.name.c_str()) && source.examine(path, type, id) &&
        id.size > 0)
        return static_cast<unsigned long long>(id.size);
    // One byte becomes a whole unit in inUnits, where 0 would add nothing; an empty sidecar ends
    // here too.
    return 1;
}

} // namespace

unsigned long long roomNeeded(const BilderListe& list, const char* camPath, unsigned long long unit,
                              card::PictureSource& source)
{
    if (unit == 0)
        unit = 1;
    unsigned long long total = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const PicEntry& entry = *list.at(i);
        if (!entry.checked || entry.present)
            continue;
        // A column without leading digits reads as 0 and adds no room.
        total += inUnits(std::strtoull(entry.column(COL_FSIZE), nullptr, 10), unit);
        for (const Sidecar& sidecar : entry.sidecars)
            total += inUnits(sidecarSize(list, entry, sidecar, camPath, source), unit);
    }
    return total;
}

std::string sizeText(unsigned long long bytes, bool up)
{
    const unsigned long long kb = 1024, mb = 1024 * 1024;
    // The unit is chosen before rounding: 10485759 bytes rounded up read "10240 KB", one byte more
    // reads "10 MB".
    const bool inMb = bytes >= 10 * mb;
    const unsigned long long unit = inMb ? mb : kb;
    const unsigned long long n = up ? (bytes + unit - 1) / unit : bytes / unit;
    return std::to_string(n) + (inMb ? " MB" : " KB");
}

RunResult runTransfer(BilderListe& list, const char* camPath, const char* downloadPath, bool deleteOption,
                      const LoopHooks& hooks, const std::function<bool()>& askDelete)
{
    RunResult r;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list.at(i)->checked)
            ++r.ticked;
        else
            ++r.notTicked;
    }
    // r.end still holds its initial NoPictures here.
    if (list.empty())
        return r;
    if (r.ticked == 0) {
        r.end = RunEnd::NothingTicked;
        return r;
    }
    // Room for every copy, or none is made. A drive that cannot be asked is left to the
    // copies' own errors.
    std::string downloadHost;
    platform::FreeSpace space;
    if (platform::toHostPath(downloadPath, downloadHost) &&
        platform::freeSpace(downloadHost.c_str(), space)) {
        const unsigned long long needed = roomNeeded(list, camPath, space.unit, *hooks.cameraSource);
        if (needed > space.bytes) {
            r.end = RunEnd::NoRoom;
            r.needed = needed;
            r.room = space.bytes;
            return r;
        }
    }
    const auto ticked = static_cast<unsigned long>(r.ticked);
    // True covers a stop as well as a failure, so counts.stopped tells them apart.
    if (runLoop(LOOP_copy, ticked, list, camPath, downloadPath, hooks, &r.counts)) {
        r.end = r.counts.stopped ? RunEnd::Stopped : RunEnd::CopyFailed;
        return r;
    }
    r.end = RunEnd::Copied;
    // askDelete is called only with the option on. A failed deletion leaves end at Copied and
    // shows only in deleted staying false.
    if (deleteOption && askDelete())
        r.deleted = !runLoop(LOOP_delete, 0, list, camPath, downloadPath, hooks);
    return r;
}

} // namespace transfer
