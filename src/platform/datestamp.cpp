/*
 * Converts Unix times to stamps of days, minutes and ticks, and stamps back to calendar dates.
 * Both directions go through a day count from 1970-01-01, which kEpoch1978 shifts to the stamps'
 * own day 0, 1978-01-01. Days and minutes follow local time, so the same instant can give
 * different stamps in different time zones.
 */
#include "platform/datestamp.h"

#include <cstdint>

namespace platform {

namespace {

constexpr long kTicksPerSecond = 50;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last,
    // where it shifts no other month.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are moved down first: year -1 gives era -1
    // and year of era 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 March gives 0, 1 January (month index 10) gives 1532 / 5 = 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March: 0 to 9 are March to December, 10 and 11 January and February of the
    // next year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

// 8 * 365 days plus the leap days of 1972 and 1976: 2922.
const int64_t kEpoch1978 = daysFromCivil(1978, 1, 1);

} // namespace

DateStamp dateStampFromTime(time_t t)
{
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr)
        return {};
    DateStamp ds;
    // The local calendar date, so a file of 00:30 local time belongs to its local day.
    ds.ds_Days =
        static_cast<long>(daysFromCivil(int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                        static_cast<unsigned>(tm.tm_mday)) -
                          kEpoch1978);
    ds.ds_Minute = tm.tm_hour * 60L + tm.tm_min;
    ds.ds_Tick = (tm.tm_sec > 59 ? 59 : tm.tm_sec) * kTicksPerSecond; // a leap second stays in its minute
    return ds;
}

DateStamp DateStampNow()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    DateStamp ds = dateStampFromTime(now.tv_sec);
    // Adds 0 to 49 ticks of 20 ms each; with second 59 that makes at most 2950 + 49 = 2999, still
    // inside the minute.
    ds.ds_Tick += now.tv_nsec / (1000000000L / kTicksPerSecond);
    return ds;
}

void dateOfStamp(const DateStamp& ds, int& year, int& month, int& day)
{
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(kEpoch1978 + ds.ds_Days, y, m, d);
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

} // namespace platform
