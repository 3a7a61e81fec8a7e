#pragma once
// AmigaDOS date stamps: days since 1978-01-01, minutes since midnight, ticks (1/50 s),
// in local time.
#include <ctime>

namespace platform {

struct DateStamp {
    long ds_Days = 0;
    long ds_Minute = 0;
    long ds_Tick = 0;
};

DateStamp dateStampFromTime(time_t t);
DateStamp DateStampNow();
// The calendar date of a stamp.
void dateOfStamp(const DateStamp& ds, int& year, int& month, int& day);

} // namespace platform
