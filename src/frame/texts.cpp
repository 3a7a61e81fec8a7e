#include "frame/texts.h"

#include <cstring>
#include <string>

#include "frame/catalog.h"
#include "frame/globals.h"

#define X(name, id, text) const TextEntry name{id, text, #name, false};
#define XM(name, id, text) const TextEntry name{id, text, #name, true};
BF_TEXTS(X)
#undef X
#undef XM

#define X(name, id, text) &name,
#define XM(name, id, text) &name,
const TextEntry* const gb_Texts[] = {BF_TEXTS(X)};
#undef X
#undef XM
const size_t gb_TextCount = sizeof(gb_Texts) / sizeof(gb_Texts[0]);

namespace {

#define X(name, id, text) id,
#define XM(name, id, text) id,
constexpr long kIds[] = {BF_TEXTS(X)};
#undef X
#undef XM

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

// The fetched text of a menu entry; a translation that lacks the key and NUL is ignored,
// so the label is never read behind the end of the text.
const char* menuText(const TextEntry& entry)
{
    size_t length = 0;
    const char* translated = gb_Catalog ? gb_Catalog->find(entry.id, &length) : nullptr;
    if (translated && isMenuForm(translated, length))
        return translated;
    return entry.text;
}

// Skips flags, width and precision of a conversion; "*" takes an argument and counts.
const char* skipFieldSpec(const char* p, std::string& sig)
{
    while (*p && std::strchr("-+ #0'", *p))
        ++p;
    for (; *p && (std::strchr("0123456789.", *p) || *p == '*'); ++p)
        if (*p == '*')
            sig += '*';
    return p;
}

} // namespace

std::string formatSignature(const char* text)
{
    std::string sig;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        p = skipFieldSpec(p, sig);
        while (*p && std::strchr("hlLqjzt", *p))
            sig += *p++;
        if (!*p) {
            sig += '!'; // a lone "%" at the end
            break;
        }
        sig += *p;
        sig += ' ';
    }
    return sig;
}

bool sameFormat(const char* a, const char* b)
{
    return formatSignature(a) == formatSignature(b);
}

const char* tx(const TextEntry& entry)
{
    if (entry.isMenu)
        return menuText(entry);
    const char* text = GetCatalogStr(gb_Catalog, entry.id, entry.text);
    // The callers pass their arguments for the built-in placeholders; a translation with
    // other ones would read the wrong arguments.
    if (text != entry.text && !sameFormat(text, entry.text))
        return entry.text;
    return text;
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
