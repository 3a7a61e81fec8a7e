// The download history: what one proven copy costs to record, and what the look-up of a
// whole card costs (one read transaction, one indexed query per entry) against a history of
// many earlier downloads.
#include <chrono>
#include <cstdio>
#include <filesystem>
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

    std::vector<double> lookups;
    for (int round = 0; round < 9; ++round) {
        history::DownloadHistory fresh(path); // as the first scan after start opens it
        const Clock::time_point t0 = Clock::now();
        int found = 0;
        const bool began = fresh.beginLookups();
        if (round == 0)
            std::printf("open and begin: %.2f ms\n", msSince(t0));
        if (began) {
            for (int i = EARLIER; i < EARLIER + CARD; ++i)
                found += fresh.contains(names[i].c_str(), 4000000 + i, 1766500000 + i) ? 1 : 0;
            fresh.endLookups();
        }
        lookups.push_back(msSince(t0));
        if (found != CARD / 2) {
            std::fprintf(stderr, "found %d of %d\n", found, CARD / 2);
            return 1;
        }
    }
    std::printf(
        "RESULT history_lookup_10000_ms %.2f ms (median, open and look up a card of %d in a history of %d)\n",
        bench::median(lookups), CARD, EARLIER + CARD / 2);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
