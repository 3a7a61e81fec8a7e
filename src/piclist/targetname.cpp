// Target names: date drawer, "/" and the camera name with a new prefix and a shifted number.
#include "piclist/targetname.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The usual result is limited to the date drawer, "/" and 12 positions.
constexpr size_t DEST_LIMIT = 24;

constexpr size_t NAME_LENGTH = 12;

// Copies positions [from, from + 4) of name into out; stops at the end of name. Returns the
// count copied: fewer than 4 means the name ended inside the field.
size_t copyField(char* out, const char* name, size_t nameLen, size_t from)
{
    size_t n = 0;
    for (; n < 4 && from + n < nameLen; ++n)
        out[n] = name[from + n];
    return n;
}

// Writes drawer, "/" and name into dest, cut to size - 1 bytes as snprintf cuts. True when
// all of it fits.
bool joinName(char* dest, size_t size, const char* drawer, const char* name, size_t nameLen)
{
    const size_t drawerLen = std::strlen(drawer);
    const size_t whole = drawerLen + 1 + nameLen;
    const size_t kept = std::min(whole, size - 1);
    const size_t fromDrawer = std::min(drawerLen, kept);
    std::memcpy(dest, drawer, fromDrawer);
    if (kept > drawerLen) {
        dest[drawerLen] = '/';
        std::memcpy(dest + drawerLen + 1, name, kept - drawerLen - 1);
    }
    dest[kept] = '\0';
    return kept == whole;
}

} // namespace

void makeTargetName(char* dest, size_t size, const char* prefix, long offset, const char* datedrawer,
                    const char* name)
{
    if (size == 0)
        return;
    size = std::min(size, TARGET_NAME_SIZE);
    size_t nameLen = std::strlen(name);

    if (prefix[0] == '\0' && offset == 0) {
        // Nothing to rename: the picture keeps its own name in its date drawer.
        if (!joinName(dest, size, datedrawer, name, nameLen))
            dest[0] = '\0'; // never hand out a cut path
        return;
    }

    char newname[NAME_LENGTH + 1] = {};
    size_t len = 0; // where the name ends
    bool ended = false;

    // Positions 0..3: the prefix and "_" replace the camera's prefix field.
    if (prefix[0] != '\0') {
        size_t p = 0;
        for (; p < 3 && prefix[p] != '\0'; ++p)
            newname[p] = prefix[p];
        if (p < 3) {
            ended = true; // a short prefix ends the name after its characters
            len = p;
        } else {
            newname[3] = '_';
            len = 4;
        }
    } else {
        len = copyField(newname, name, nameLen, 0);
        ended = len < 4;
    }

    // Positions 4..7: the picture number, shifted by the offset.
    if (!ended) {
        if (offset != 0) {
            char res[5];
            size_t n = copyField(res, name, nameLen, 4);
            res[n] = '\0';
            long sum = std::atol(res) + offset;
            std::snprintf(res, sizeof res, "%04ld", sum);
            std::memcpy(newname + 4, res, 4);
            len = 8;
        } else {
            size_t n = copyField(newname + 4, name, nameLen, 4);
            len = 4 + n;
            ended = n < 4;
        }
    }

    // Positions 8..11: the extension field; everything after it is dropped.
    if (!ended)
        len = 8 + copyField(newname + 8, name, nameLen, 8);
    newname[len] = '\0';

    joinName(dest, std::min(size, DEST_LIMIT), datedrawer, newname, len);
}
