// Target names: date drawer, "/" and the camera name with a new prefix and a shifted number.
#include "core/piclist/targetname.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t FIELD_NAME_LENGTH = 12; // 8 characters, a dot and 3 more

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The byte continues a UTF-8 sequence begun before it.
bool continuesSequence(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A name of 8 characters, a dot and 3 more, read by its fields. Its field borders lie
// between characters (position 8 is the dot; position 4 must not be inside a character).
bool isFieldName(const char* name, size_t len)
{
    return len == FIELD_NAME_LENGTH && name[8] == '.' && !continuesSequence(name[4]);
}

// Four letters or "_", four digits and a dot, then an extension of any length:
// "IMG_1234.JPEG", "DSCF0001.HEIF".
bool isNumberedName(const char* name, size_t len)
{
    if (len < 10 || name[8] != '.')
        return false;
    for (size_t i = 0; i < 4; ++i) {
        if (!isLetter(name[i]) && name[i] != '_')
            return false;
        if (!isDigit(name[4 + i]))
            return false;
    }
    return true;
}

// Copies positions [from, from + 4) of name into out; stops at the end of name. Returns the
// count copied: fewer than 4 means the name ended inside the field.
size_t copyField(char* out, const char* name, size_t nameLen, size_t from)
{
    size_t n = 0;
    for (; n < 4 && from + n < nameLen; ++n)
        out[n] = name[from + n];
    return n;
}

// The number field (n characters at field) read as atol reads it, plus offset, written
// with "%04ld" and cut to four characters.
void shiftNumber(char (&out)[4], const char* field, size_t n, long offset)
{
    char res[5];
    std::memcpy(res, field, n);
    res[n] = '\0';
    const long sum = std::atol(res) + offset;
    std::snprintf(res, sizeof res, "%04ld", sum);
    std::memcpy(out, res, 4);
}

// An 8 + 3 name (isFieldName) by its fixed positions: 0..3 the prefix field, 4..7 the
// number field, 8..11 the extension field. Returns the length written to newname (room for
// 12): a prefix of one or two characters ends the name after them.
size_t renameByFields(char* newname, const char* prefix, long offset, const char* name, size_t nameLen)
{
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
            char number[4];
            shiftNumber(number, name + 4, 4, offset);
            std::memcpy(newname + 4, number, 4);
            len = 8;
        } else {
            size_t n = copyField(newname + 4, name, nameLen, 4);
            len = 4 + n;
            ended = n < 4;
        }
    }

    // Positions 8..11: the extension field.
    if (!ended)
        len = 8 + copyField(newname + 8, name, nameLen, 8);
    return len;
}

// A name written piece by piece into a buffer of FILE_NAME_MAX bytes; one that would be
// longer is marked as too long, never cut.
class NewName {
public:
    void add(const char* text, size_t n)
    {
        if (n > FILE_NAME_MAX - len_) {
            tooLong_ = true;
            return;
        }
        std::memcpy(text_ + len_, text, n);
        len_ += n;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    bool tooLong() const { return tooLong_; }
    const char* text() const { return text_; }
    size_t length() const { return len_; }

private:
    char text_[FILE_NAME_MAX];
    size_t len_ = 0;
    bool tooLong_ = false;
};

// The camera's own prefix in a name that is not read by its fields: how many characters
// the new prefix replaces, or -1 when it goes in front of the whole name. That is the part
// before the first "_" among the first 8 characters, else the letters (one to four) before
// the first digit; a name that begins with a digit (a date, a number) keeps it all.
long cameraPrefixLength(const char* name, size_t len)
{
    if (len == 0 || isDigit(name[0]))
        return -1;
    for (size_t i = 0; i < std::min<size_t>(len, 8); ++i) {
        if (name[i] == '_')
            return static_cast<long>(i);
    }
    size_t letters = 0;
    while (letters < len && letters < 4 && isLetter(name[letters]))
        ++letters;
    if (letters > 0 && letters < len && isDigit(name[letters]))
        return static_cast<long>(letters);
    return -1;
}

void renameWhole(NewName& out, const char* prefix, long offset, const char* name, size_t nameLen)
{
    if (isNumberedName(name, nameLen)) {
        // Like an 8 + 3 name, with the whole extension kept.
        if (prefix[0] != '\0') {
            out.add(prefix);
            out.add("_");
        } else {
            out.add(name, 4);
        }
        if (offset != 0) {
            char number[4];
            shiftNumber(number, name + 4, 4, offset);
            out.add(number, 4);
        } else {
            out.add(name + 4, 4);
        }
        out.add(name + 8, nameLen - 8);
        return;
    }
    if (prefix[0] == '\0') {
        out.add(name, nameLen); // an offset shifts only the numbers of the usual names
        return;
    }
    const long replaced = cameraPrefixLength(name, nameLen);
    const size_t kept = replaced < 0 ? 0 : static_cast<size_t>(replaced);
    out.add(prefix);
    if (name[kept] != '_')
        out.add("_");
    out.add(name + kept, nameLen - kept);
}

// Writes drawer, "/" and name into dest (size bytes), or leaves it empty when that does not fit.
void joinName(char* dest, size_t size, const char* drawer, const char* name, size_t nameLen)
{
    const size_t drawerLen = std::strlen(drawer);
    if (drawerLen + 1 + nameLen >= size) {
        dest[0] = '\0';
        return;
    }
    std::memcpy(dest, drawer, drawerLen);
    dest[drawerLen] = '/';
    std::memcpy(dest + drawerLen + 1, name, nameLen);
    dest[drawerLen + 1 + nameLen] = '\0';
}

} // namespace

void makeTargetName(char* dest, size_t size, const char* prefix, long offset, const char* datedrawer,
                    const char* name)
{
    if (size == 0)
        return;
    size = std::min(size, TARGET_NAME_SIZE);
    // The folder the picture lies in on the card is not part of its target.
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    const size_t nameLen = std::strlen(name);
    // The prefix comes from the settings file, which may have been written by other means:
    // one that would make the target a path of other folders ("/", "." or "..") is not used.
    if (std::strchr(prefix, '/') || std::strcmp(prefix, ".") == 0 || std::strcmp(prefix, "..") == 0)
        prefix = "";

    NewName newname;
    if (prefix[0] == '\0' && offset == 0) {
        newname.add(name, nameLen); // nothing to rename: the picture keeps its own name
    } else if (isFieldName(name, nameLen)) {
        char fields[FIELD_NAME_LENGTH];
        newname.add(fields, renameByFields(fields, prefix, offset, name, nameLen));
    } else {
        renameWhole(newname, prefix, offset, name, nameLen);
    }
    if (newname.tooLong()) {
        dest[0] = '\0';
        return;
    }
    joinName(dest, size, datedrawer, newname.text(), newname.length());
}
