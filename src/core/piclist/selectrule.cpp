// The selection rules: which entries a rule ticks, the pictures of one shot together.
#include "core/piclist/selectrule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/piclist/filekind.h"
#include "platform/paths.h"

namespace {

// A picture of the list with where its shot's key lies in its name: the folder part (the
// first folderLen bytes, compared as they are) and the stem after it (case ignored).
struct Picture {
    PicEntry* entry;
    std::uint32_t folderLen;
    std::uint32_t stemLen;
    bool raw;
    std::string_view folder() const { return std::string_view(entry->column(COL_NAME), folderLen); }
    std::string_view stem() const { return std::string_view(entry->column(COL_NAME) + folderLen, stemLen); }
};

int compareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(platform::asciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(platform::asciiLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool sameShot(const Picture& a, const Picture& b)
{
    return a.folder() == b.folder() && compareNoCase(a.stem(), b.stem()) == 0;
}

bool shotBefore(const Picture& a, const Picture& b)
{
    if (const int byFolder = a.folder().compare(b.folder()))
        return byFolder < 0;
    return compareNoCase(a.stem(), b.stem()) < 0;
}

bool hasDateWord(const PicEntry& entry, const char* word)
{
    return Stricmp(entry.column(COL_DATE), word) == 0;
}

// The rule for the pictures [first, last) of one shot, taken as one.
void tickShot(const Picture* first, const Picture* last, SELaction action, const char* yesterday,
              const char* today)
{
    auto setAll = [&](bool ticked) {
        for (const Picture* p = first; p != last; ++p)
            p->entry->checked = ticked;
    };
    auto any = [&](auto&& holds) { return std::any_of(first, last, holds); };
    switch (action) {
    case SEL_all:
        setAll(true);
        break;
    case SEL_none:
        setAll(false);
        break;
    case SEL_swap: {
        const bool onlyRaw = !any([](const Picture& p) { return !p.raw; });
        setAll(!any([onlyRaw](const Picture& p) { return (onlyRaw || !p.raw) && p.entry->checked; }));
        break;
    }
    case SEL_yesterday:
    case SEL_today: {
        const char* word = action == SEL_today ? today : yesterday;
        if (any([word](const Picture& p) { return hasDateWord(*p.entry, word); }))
            setAll(true);
        break;
    }
    case SEL_new:
        setAll(any([](const Picture& p) { return !p.entry->present; }));
        break;
    }
}

void tickAlone(PicEntry& entry, SELaction action, const char* yesterday, const char* today)
{
    if (action == SEL_new) {
        if (isRuleEntry(entry.column(COL_NAME)))
            entry.checked = !entry.present;
        return;
    }
    entry.checked =
        ruleTick(action, entry.checked, entry.column(COL_NAME), entry.column(COL_DATE), yesterday, today);
}

} // namespace

bool isRuleEntry(const char* name)
{
    const FileKind kind = kindOfName(name);
    return kind == FileKind::Picture || kind == FileKind::Video;
}

bool ruleTick(SELaction action, bool ticked, const char* name, const char* date, const char* yesterday,
              const char* today)
{
    if (!isRuleEntry(name))
        return ticked;
    switch (action) {
    case SEL_all:
        return true;
    case SEL_none:
        return false;
    case SEL_swap:
        return !ticked;
    case SEL_yesterday:
        return ticked || Stricmp(date, yesterday) == 0;
    case SEL_today:
        return ticked || Stricmp(date, today) == 0;
    case SEL_new: // goes by the entry's mark (applySelectRule)
        break;
    }
    return ticked;
}

bool applySelectRule(BilderListe& list, SELaction action, const char* yesterday, const char* today)
{
    // All and none do to a shot what they do to each of its pictures; the rest need the shots.
    if (action != SEL_swap && action != SEL_yesterday && action != SEL_today && action != SEL_new) {
        for (size_t i = 0; i < list.size(); ++i)
            tickAlone(*list.at(i), action, yesterday, today);
        return true;
    }

    // The pictures in the order of their shots: the pictures of one shot lie together.
    std::vector<Picture> pictures;
    try {
        pictures.reserve(list.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        PicEntry* entry = list.at(i);
        const char* name = entry->column(COL_NAME);
        if (kindOfName(name) != FileKind::Picture) {
            tickAlone(*entry, action, yesterday, today); // a video, or a file the rules leave alone
            continue;
        }
        const NameParts parts = splitName(name);
        pictures.push_back({entry, static_cast<std::uint32_t>(parts.folder.size()),
                            static_cast<std::uint32_t>(parts.stem.size()), isRawName(name)});
    }
    std::sort(pictures.begin(), pictures.end(), shotBefore);

    for (size_t first = 0; first < pictures.size();) {
        size_t last = first + 1;
        while (last < pictures.size() && sameShot(pictures[first], pictures[last]))
            ++last;
        const Picture* begin = pictures.data() + first;
        const Picture* end = pictures.data() + last;
        if (last - first > 1 && std::any_of(begin, end, [](const Picture& p) { return p.raw; })) {
            tickShot(begin, end, action, yesterday, today);
        } else {
            for (const Picture* p = begin; p != end; ++p)
                tickAlone(*p->entry, action, yesterday, today);
        }
        first = last;
    }
    return true;
}

void cutDateWord(const char* word, char (&out)[DATE_WORD_SIZE])
{
    const size_t cut = platform::utf8CharPrefix(word, DATE_WORD_CHARS);
    platform::copyBounded(out, std::string(word, cut).c_str(), sizeof out);
}
