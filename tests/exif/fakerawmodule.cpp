// Modules that look like the RAW reader's but are not usable: built once without the entry
// point, once with an entry that gives no table, once with a table of another version.
#include "exif/rawmodule.h"

#ifndef BF_FAKE_NO_ENTRY

namespace {

int readNothing(const char*, bf_raw_picture*)
{
    return 1;
}

#ifdef BF_FAKE_VERSION
constexpr bf_rawmeta_table table = {BF_FAKE_VERSION, sizeof(bf_rawmeta_table), readNothing, nullptr, nullptr};
#endif

} // namespace

extern "C" __attribute__((visibility("default"))) const bf_rawmeta_table* bf_rawmeta_entry(void)
{
#ifdef BF_FAKE_VERSION
    return &table;
#else
    (void)readNothing;
    return nullptr;
#endif
}

#else

extern "C" __attribute__((visibility("default"))) int bf_rawmeta_something_else(void)
{
    return 0;
}

#endif
