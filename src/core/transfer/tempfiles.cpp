/*
 * Clears one drawer of leftovers in two steps: the name test filters the listing, so a file with
 * any other kind of name never reaches the deletion call, and platform::RemoveStale then decides
 * on the rest.
 */
#include "core/transfer/tempfiles.h"

#include <cstring>

#include "core/frame/globals.h"
#include "platform/dirlist.h"
#include "platform/files.h"

namespace transfer {

namespace {

bool tagChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

bool isTempName(const char* name)
{
    if (!name || name[0] != '.')
        return false;
    const size_t len = std::strlen(name);
    constexpr size_t tagLen = sizeof TEMP_TAG - 1;
    // "." + at least one byte of the picture's name + tag + six characters
    if (len < 1 + 1 + tagLen + TEMP_TAG_CHARS)
        return false;
    // Counted from the end, so a picture name that itself contains the tag still matches; the
    // length check keeps this at name + 2 or later.
    const char* tag = name + len - TEMP_TAG_CHARS - tagLen;
    if (std::memcmp(tag, TEMP_TAG, tagLen) != 0)
        return false;
    for (const char* c = tag + tagLen; *c; ++c) {
        if (!tagChar(*c))
            return false;
    }
    return std::memchr(name, '/', len) == nullptr;
}

long sweepTemporaries(const char* drawer, const timespec& before)
{
    platform::DirContext dir;
    if (!dir.open(drawer))
        return 0;
    long removed = 0;
    platform::ExamineData entry;
    while (dir.nextListed(entry)) {
        if (!isTempName(entry.name.c_str()))
            continue;
        // Entries with another result stay uncounted and the sweep goes on.
        if (platform::RemoveStale(dir.fd(), entry.name.c_str(), before) == platform::StaleResult::Removed) {
            trace("removed the leftover <%s> in <%s>\n", entry.name.c_str(), drawer);
            ++removed;
        }
    }
    return removed;
}

} // namespace transfer
