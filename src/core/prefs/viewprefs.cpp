// The file of the list's look and of the scan's reach.
#include "core/prefs/viewprefs.h"

#include <cstring>
#include <fcntl.h>
#include <string_view>

#include "platform/files.h"
#include "core/prefs/prefsfile.h"

namespace {

// Turns the two view settings into short "key=value" text and back. One table ties each thumbnail
// size to its word in the file and its pixel edge, so writing, parsing and the edge lookup agree.
// Reading gathers the bytes into a bounded buffer and parses them line by line; writing formats
// into a like buffer and hands it to writeWholeFile. Parsing is all or nothing: one malformed line
// discards the values already read.
struct Choice {
    ThumbSize size;
    std::string_view value;
    int edge;
};

constexpr Choice CHOICES[] = {
    {ThumbSize::None, "none", 0},
    {ThumbSize::Small, "small", 32},
    {ThumbSize::Large, "large", 64},
};

constexpr std::string_view THUMBS_KEY = "thumbnails";
constexpr std::string_view FOLDERS_KEY = "folders";
constexpr std::string_view ONE_FOLDER = "one";
constexpr std::string_view WHOLE_CARD = "card";

const Choice& choiceOf(ThumbSize size)
{
    for (const Choice& c : CHOICES)
        if (c.size == size)
            return c;
    // A size outside the table falls back to the "small" row, so this index depends on the order
    // of CHOICES.
    return CHOICES[1];
}

bool keyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// No control character; a later version's value may hold UTF-8.
bool valueChar(char c)
{
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the range test
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F;
}

// Splits "key=value" and checks both; false for a line that is not of that form.
bool splitLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c". An empty key is
    // refused, an empty value passes.
    const size_t eq = line.find('=');
    if (eq == 0 || eq == std::string_view::npos)
        return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    for (char c : key)
        if (!keyChar(c))
            return false;
    for (char c : value)
        if (!valueChar(c))
            return false;
    return true;
}

} // namespace

int thumbEdge(ThumbSize size)
{
    return choiceOf(size).edge;
}

size_t viewPrefsBytes(const ViewPrefs& prefs, char* out, size_t outSize)
{
    // both lines, the thumbnails first
    const std::string_view thumbs = choiceOf(prefs.thumbs).value;
    const std::string_view folders = prefs.oneFolder ? ONE_FOLDER : WHOLE_CARD;
    const std::string_view parts[] = {THUMBS_KEY, "=", thumbs, "\n", FOLDERS_KEY, "=", folders, "\n"};
    size_t length = 0;
    // Measured before anything is written, so a short buffer stays untouched. "small" and "card"
    // need 17 + 13 = 30 bytes; no NUL is added.
    for (std::string_view part : parts)
        length += part.size();
    if (out == nullptr || outSize < length)
        return 0;
    size_t at = 0;
    for (std::string_view part : parts) {
        std::memcpy(out + at, part.data(), part.size());
        at += part.size();
    }
    return length;
}

ViewPrefs viewPrefsFromBytes(const char* bytes, size_t length)
{
    const ViewPrefs defaults;
    if (bytes == nullptr || length >= VIEW_FILE_LIMIT)
        return defaults;
    ViewPrefs got;
    bool seenThumbs = false;
    bool seenFolders = false;
    std::string_view rest(bytes, length);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is still parsed; the empty rest then ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::string_view key, value;
        if (!splitLine(line, key, value))
            return defaults;
        if (key == THUMBS_KEY) {
            // A flag, since the value alone can't show a repeat: the first line may have named the
            // default.
            if (seenThumbs)
                return defaults;
            seenThumbs = true;
            // An unknown word matches no row and leaves the default in place.
            for (const Choice& c : CHOICES)
                if (value == c.value)
                    got.thumbs = c.size;
        } else if (key == FOLDERS_KEY) {
            if (seenFolders)
                return defaults;
            seenFolders = true;
            got.oneFolder = value == ONE_FOLDER;
        }
        // another key: a later version's, passed over
    }
    return got;
}

ViewPrefs readViewPrefs(const char* hostPath)
{
    platform::File file;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    if (!file.openHost(hostPath, O_RDONLY | O_NONBLOCK))
        return ViewPrefs();
    char buf[VIEW_FILE_LIMIT];
    size_t have = 0;
    // A read may return fewer bytes than asked, so it repeats until the end or a full buffer.
    while (have < sizeof buf) {
        const long n = file.read(buf + have, sizeof buf - have);
        if (n < 0)
            return ViewPrefs();
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    // a file that fills the buffer is too long, and so broken
    return viewPrefsFromBytes(buf, have);
}

long writeViewPrefs(const char* hostPath, const char* tempPath, const ViewPrefs& prefs)
{
    char buf[VIEW_FILE_LIMIT];
    const size_t length = viewPrefsBytes(prefs, buf, sizeof buf);
    return writeWholeFile(hostPath, tempPath, reinterpret_cast<const unsigned char*>(buf), length);
}
