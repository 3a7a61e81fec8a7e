#include "core/transfer/transferrun.h"

namespace transfer {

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
    if (list.empty())
        return r;
    if (r.ticked == 0) {
        r.end = RunEnd::NothingTicked;
        return r;
    }
    const auto ticked = static_cast<unsigned long>(r.ticked);
    if (runLoop(LOOP_copy, ticked, list, camPath, downloadPath, hooks, &r.counts)) {
        r.end = r.counts.stopped ? RunEnd::Stopped : RunEnd::CopyFailed;
        return r;
    }
    r.end = RunEnd::Copied;
    if (deleteOption && askDelete())
        r.deleted = !runLoop(LOOP_delete, 0, list, camPath, downloadPath, hooks);
    return r;
}

} // namespace transfer
