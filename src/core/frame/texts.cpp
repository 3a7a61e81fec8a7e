#include "core/frame/texts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/frame/catalog.h"
#include "core/frame/globals.h"

#define X(name, id, text) const TextEntry name{id, text, #name, false, false};
#define XM(name, id, text) const TextEntry name{id, text, #name, true, false};
#define XB(name, id, text) const TextEntry name{id, text, #name, false, true};
BF_TEXTS(X)
#undef X
#undef XM
#undef XB

#define X(name, id, text) &name,
#define XM(name, id, text) &name,
#define XB(name, id, text) &name,
const TextEntry* const gb_Texts[] = {BF_TEXTS(X)};
#undef X
#undef XM
#undef XB
const size_t gb_TextCount = sizeof(gb_Texts) / sizeof(gb_Texts[0]);

namespace {

#define X(name, id, text) id,
#define XM(name, id, text) id,
#define XB(name, id, text) id,
constexpr long kIds[] = {BF_TEXTS(X)};
#undef X
#undef XM
#undef XB

constexpr bool idsAscending()
{
    for (size_t i = 1; i < sizeof(kIds) / sizeof(kIds[0]); ++i)
        if (kIds[i] <= kIds[i - 1])
            return false;
    return true;
}
static_assert(idsAscending(), "the text table must list its ids in ascending order, each once");

// A menu text is "K\0Label": one key byte, a NUL, then the label.
bool isMenuForm(const char* text, size_t length)
{
    return length >= 2 && text[0] != '\0' && text[1] == '\0';
}

// The fetched text of a menu entry. The catalog holds only translations that passed
// translationProblem, so the label is never read behind the end of the text.
const char* menuText(const TextEntry& entry)
{
    const char* translated = gb_Catalog ? gb_Catalog->find(entry.id) : nullptr;
    return translated ? translated : entry.text;
}

// The length of one conversion at p (just after its "%"): flags, width, precision, length
// and the conversion character; 0 for a "%" at the end of the text.
size_t conversionLength(const char* p)
{
    const char* q = p;
    while (*q && std::strchr("-+ #0'I", *q))
        ++q;
    while (*q && (std::strchr("0123456789.", *q) || *q == '*'))
        ++q;
    while (*q && std::strchr("hlLqjzt", *q))
        ++q;
    return *q ? size_t(q - p) + 1 : 0;
}

// The labels of a button list, split at "|".
size_t buttonCount(std::string_view buttons)
{
    return size_t(std::count(buttons.begin(), buttons.end(), '|')) + 1;
}

// True when each button has a label: something besides the shortcut mark and blanks.
bool everyButtonLabelled(std::string_view buttons)
{
    size_t start = 0;
    while (true) {
        size_t end = buttons.find('|', start);
        std::string_view label = buttons.substr(start, end == std::string_view::npos ? end : end - start);
        if (std::all_of(label.begin(), label.end(),
                        [](char c) { return c == '_' || static_cast<unsigned char>(c) <= ' '; }))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

} // namespace

const TextEntry* findText(long id)
{
    const TextEntry* const* end = gb_Texts + gb_TextCount;
    const TextEntry* const* it =
        std::lower_bound(gb_Texts, end, id, [](const TextEntry* e, long value) { return e->id < value; });
    return it != end && (*it)->id == id ? *it : nullptr;
}

std::string formatSignature(const char* text)
{
    std::string sig;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        size_t length = conversionLength(p + 1);
        if (length == 0) {
            sig += '!'; // a lone "%" at the end
            break;
        }
        sig.append(p, length + 1);
        sig += ' ';
        p += length;
    }
    return sig;
}

bool sameFormat(const char* a, const char* b)
{
    return formatSignature(a) == formatSignature(b);
}

std::string translationProblem(const TextEntry& entry, const char* text, size_t length)
{
    if (entry.isMenu)
        return isMenuForm(text, length) ? std::string() : "a menu text needs its key, a NUL and the label";
    // The callers pass their arguments for the built-in placeholders; a translation with
    // other ones would read the wrong arguments, one with a wider field could take long.
    if (!sameFormat(text, entry.text)) {
        std::string builtin = formatSignature(entry.text);
        if (!builtin.empty())
            builtin.pop_back();
        return "its placeholders are not the built-in text's (" + (builtin.empty() ? "none" : builtin) + ")";
    }
    if (entry.isButtons) {
        const size_t want = buttonCount(entry.text), have = buttonCount(text);
        if (have != want)
            return std::to_string(have) + (have == 1 ? " button" : " buttons") +
                   " where the built-in text has " + std::to_string(want);
        if (!everyButtonLabelled(text))
            return "a button without a label";
    }
    return {};
}

const char* tx(const TextEntry& entry)
{
    if (entry.isMenu)
        return menuText(entry);
    return GetCatalogStr(gb_Catalog, entry.id, entry.text);
}

const char* menuLabel(const TextEntry& entry)
{
    if (!entry.isMenu)
        return tx(entry);
    return menuText(entry) + 2;
}

char menuKey(const TextEntry& entry, bool blankMeansNone)
{
    if (!entry.isMenu)
        return 0;
    char key = menuText(entry)[0];
    if (blankMeansNone && key == ' ')
        return 0;
    return key;
}
