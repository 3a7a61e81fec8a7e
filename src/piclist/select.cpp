// The selection rules: tick or untick the camera's JPEG pictures by rule.
#include <cstring>

#include "frame/texts.h"
#include "gui/myGUI.h"
#include "platform/paths.h"

namespace {

// Exactly 8 characters, then ".JPG" in any case.
bool isJpegEntry(const char* name)
{
    return std::strlen(name) >= 8 && Stricmp(name + 8, ".JPG") == 0;
}

// The date word as the scan stores it: cut to the date column's 10 bytes.
struct DateWord {
    explicit DateWord(const TextEntry& text) { platform::copyBounded(word, tx(text), sizeof word); }
    char word[11];
};

} // namespace

void myGUI::doSelect(SELaction action)
{
    DateWord yesterday(STR_TX_Date_Yesterday);
    DateWord today(STR_TX_Date_Today);
    for (size_t i = 0; i < bilderListe.size(); ++i) {
        PicEntry* entry = bilderListe.at(i);
        if (!isJpegEntry(entry->column(COL_NAME)))
            continue;
        const char* date = entry->column(COL_DATE);
        switch (action) {
        case SEL_all:
            entry->checked = true;
            break;
        case SEL_none:
            entry->checked = false;
            break;
        case SEL_swap:
            entry->checked = !entry->checked;
            break;
        case SEL_yesterday:
            if (Stricmp(date, yesterday.word) == 0)
                entry->checked = true;
            break;
        case SEL_today:
            if (Stricmp(date, today.word) == 0)
                entry->checked = true;
            break;
        default:
            break;
        }
    }
    refreshList();
}
