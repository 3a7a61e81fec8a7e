// The download history: what one proven copy costs to record, and what the look-up of a
// whole card costs (one read transaction, the card's keys in batches along the index) against
// a history of many earlier downloads, beside one indexed query per entry.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "benchstats.h"
#include "core/history/downloadhistory.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string nameOf(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
    return name;
}

} // namespace

int main()
{
    char dir[] = "/tmp/bf-bench-history-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string path = std::string(dir) + "/history.sqlite";
    constexpr int EARLIER = 20000; // pictures downloaded before
    constexpr int CARD = 10000;    // the card's entries, half of them downloaded
    std::vector<std::string> names;
    for (int i = 0; i < EARLIER + CARD; ++i)
        names.push_back(nameOf(i));

    history::DownloadHistory h(path);
    history::Download d;
    d.date = "2025-12-24";
    d.downloadPath = "/home/u/Bilder";
    d.target = "2025-12-24/IMG_00001.JPG";
    std::vector<double> perRecord;
    const Clock::time_point all = Clock::now();
    for (int i = 0; i < EARLIER + CARD / 2; ++i) {
        d.name = names[i].c_str();
        d.size = 4000000 + i;
        d.mtimeSec = 1766500000 + i;
        const Clock::time_point t0 = Clock::now();
        if (!h.record(d)) {
            std::fprintf(stderr, "record: %s\n", h.error().c_str());
            return 1;
        }
        perRecord.push_back(msSince(t0));
    }
    std::printf("recorded %d copies in %.0f ms\n", EARLIER + CARD / 2, msSince(all));
    std::printf("RESULT history_record_ms %.3f ms (median, one copy, own transaction)\n",
                bench::median(perRecord));

    // The card's keys as the list hands them over; the look-up as the list makes it
    // (lookUp), and the same card asked entry by entry (contains) beside it.
    std::vector<history::Key> keys;
    for (int i = EARLIER; i < EARLIER + CARD; ++i)
        keys.push_back({names[i].c_str(), 4000000 + i, 1766500000 + i});
    std::unique_ptr<bool[]> found(new bool[keys.size()]);
    std::vector<double> lookups, perEntry;
    for (int round = 0; round < 15; ++round) {
        for (const bool whole : {true, false}) {
            history::DownloadHistory fresh(path); // as the first scan after start opens it
            const Clock::time_point t0 = Clock::now();
            int hits = 0;
            if (whole) {
                if (fresh.lookUp(keys.data(), keys.size(), found.get()))
                    hits = static_cast<int>(std::count(found.get(), found.get() + keys.size(), true));
            } else if (fresh.beginLookups()) {
                for (const history::Key& k : keys)
                    hits += fresh.contains(k.name, k.size, k.mtimeSec) ? 1 : 0;
                fresh.endLookups();
            }
            (whole ? lookups : perEntry).push_back(msSince(t0));
            if (hits != CARD / 2) {
                std::fprintf(stderr, "found %d of %d\n", hits, CARD / 2);
                return 1;
            }
        }
    }
    std::printf("entry by entry (one indexed query each): %.2f ms\n", bench::median(perEntry));
    std::printf(
        "RESULT history_lookup_10000_ms %.2f ms (median, open and look up a card of %d in a history of %d; "
        "entry by entry %.2f ms)\n",
        bench::median(lookups), CARD, EARLIER + CARD / 2, bench::median(perEntry));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
