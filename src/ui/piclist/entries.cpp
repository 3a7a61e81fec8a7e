// The picture list of the window: entry creation and release, target names.
#include <cstdint>
#include <new>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "core/piclist/targetname.h"
#include "ui/prefs/myPrefs.h"

const char* myGUI::TransformName(const char* name, const char* datedrawer)
{
    static char dest[TARGET_NAME_SIZE];
    makeTargetName(dest, sizeof dest, gb_Prefs.getPrefix(), gb_Prefs.getOffset(), datedrawer, name);
    return dest;
}

PicEntry* myGUI::CreateEntry(const char* date, const char* name, const char* psize, const char* fsize,
                             const char* datedrawer, std::uint16_t folder, std::uint16_t nameAt)
{
    const char* dest = TransformName(name, datedrawer);
    PicEntry* made = nullptr;
    try {
        auto entry = std::make_unique<PicEntry>();
        entry->text[COL_DATE] = date;
        entry->text[COL_NAME] = name;
        entry->text[COL_PSIZE] = psize;
        entry->text[COL_DEST] = dest;
        entry->text[COL_FSIZE] = fsize;
        entry->datedrawer = datedrawer ? datedrawer : "";
        entry->folder = folder;
        entry->nameAt = nameAt;
        made = bilderListe.insertSorted(std::move(entry));
    } catch (const std::bad_alloc&) {
        DisplayRequester(2, "%s", tx(STR_TX_Ok), tx(STR_TX_Err_NoMemListentry));
        return nullptr;
    }
    trace("NODE $%lx angelegt <%s> %s %s %s\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(made)),
          name, date, psize, fsize);
    return made;
}

// After a change of prefix or offset every listed picture gets its target name made again;
// the list shows them and the transfer copies under them.
void myGUI::remakeTargetNames()
{
    for (size_t i = 0; i < bilderListe.size(); ++i) {
        PicEntry* entry = bilderListe.at(i);
        entry->text[COL_DEST] = TransformName(entry->column(COL_NAME), entry->datedrawer.c_str());
    }
    if (listModel)
        listModel->entriesChanged();
    markPresent();
}

void myGUI::DeleteEntry(PicEntry* entry)
{
    bilderListe.remove(entry);
}

void myGUI::FreigebenListe()
{
    // Released as a whole: removing from the front one by one would move the rest each time.
    for (size_t i = 0; i < bilderListe.size(); ++i)
        trace("NODE $%lx löschen\n",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bilderListe.at(i))));
    bilderListe.clear();
}
