/*
 * Turns a selection action into new ticks for a whole list: each entry's name, date column and
 * present tick go through ruleTick, and the answer replaces the tick. The date words are compared
 * whole, so they must be cut by cutDateWord just as the column's were.
 */
#include "piclist/selectrule.h"

#include <cstring>
#include <string>

#include "platform/paths.h"

bool isJpegEntry(const char* name)
{
    // The length test keeps name + 8 inside the string: IMG_0001.JPG leaves .JPG to compare,
    // IMG_1.JPG only G.
    return std::strlen(name) >= 8 && Stricmp(name + 8, ".JPG") == 0;
}

bool ruleTick(SELaction action, bool ticked, const char* name, const char* date, const char* yesterday,
              const char* today)
{
    if (!isJpegEntry(name))
        return ticked;
    switch (action) {
    case SEL_all:
        return true;
    case SEL_none:
        return false;
    case SEL_swap:
        return !ticked;
    case SEL_yesterday:
        // Only adds ticks: entries of other days keep theirs.
        return ticked || Stricmp(date, yesterday) == 0;
    case SEL_today:
        return ticked || Stricmp(date, today) == 0;
    }
    return ticked;
}

void applySelectRule(BilderListe& list, SELaction action, const char* yesterday, const char* today)
{
    for (size_t i = 0; i < list.size(); ++i) {
        PicEntry* entry = list.at(i);
        entry->checked = ruleTick(action, entry->checked, entry->column(COL_NAME), entry->column(COL_DATE),
                                  yesterday, today);
    }
}

void cutDateWord(const char* word, char (&out)[DATE_WORD_SIZE])
{
    const size_t cut = platform::utf8CharPrefix(word, DATE_WORD_CHARS);
    platform::copyBounded(out, std::string(word, cut).c_str(), sizeof out);
}
