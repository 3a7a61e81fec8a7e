// The file of the list's look.
#include "core/prefs/viewprefs.h"

#include <cstring>
#include <fcntl.h>

#include "platform/files.h"
#include "core/prefs/prefsfile.h"

namespace {

struct Choice {
    ThumbSize size;
    const char* line;
    int edge;
};

constexpr Choice CHOICES[] = {
    {ThumbSize::None, "thumbnails=none\n", 0},
    {ThumbSize::Small, "thumbnails=small\n", 32},
    {ThumbSize::Large, "thumbnails=large\n", 64},
};

// Longer than any line of ours: a file that fills it is broken.
constexpr size_t READ_LIMIT = 64;

const Choice& choiceOf(ThumbSize size)
{
    for (const Choice& c : CHOICES)
        if (c.size == size)
            return c;
    return CHOICES[1];
}

} // namespace

int thumbEdge(ThumbSize size)
{
    return choiceOf(size).edge;
}

size_t viewPrefsBytes(ThumbSize size, char* out, size_t outSize)
{
    const char* line = choiceOf(size).line;
    const size_t length = std::strlen(line);
    if (out == nullptr || outSize < length)
        return 0;
    std::memcpy(out, line, length);
    return length;
}

ThumbSize viewPrefsFromBytes(const char* bytes, size_t length)
{
    if (bytes == nullptr)
        return THUMBS_DEFAULT;
    for (const Choice& c : CHOICES) {
        const size_t n = std::strlen(c.line);
        // the line, with or without its newline
        if ((length == n || length == n - 1) && std::memcmp(bytes, c.line, length) == 0)
            return c.size;
    }
    return THUMBS_DEFAULT;
}

ThumbSize readViewPrefs(const char* hostPath)
{
    platform::File file;
    if (!file.openHost(hostPath, O_RDONLY | O_NONBLOCK))
        return THUMBS_DEFAULT;
    char buf[READ_LIMIT];
    size_t have = 0;
    while (have < sizeof buf) {
        const long n = file.read(buf + have, sizeof buf - have);
        if (n < 0)
            return THUMBS_DEFAULT;
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    return viewPrefsFromBytes(buf, have);
}

long writeViewPrefs(const char* hostPath, const char* tempPath, ThumbSize size)
{
    char buf[READ_LIMIT];
    const size_t length = viewPrefsBytes(size, buf, sizeof buf);
    return writeWholeFile(hostPath, tempPath, reinterpret_cast<const unsigned char*>(buf), length);
}
