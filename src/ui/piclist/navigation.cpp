#include "core/frame/globals.h"
#include "ui/window/myGUI.h"

namespace {

// The entry the key moves to, or null at the list's end or on an empty list. No
// wrap-around.
PicEntry* neighbour(const BilderListe& list, PicEntry* current, unsigned long key)
{
    if (list.empty())
        return nullptr;
    if (key == RAWKEY_UP) {
        if (!current)
            return list.first();
        return current == list.first() ? nullptr : list.pred(current);
    }
    if (!current)
        return list.last();
    return current == list.last() ? nullptr : list.succ(current);
}

} // namespace

void myGUI::ListeNavi(unsigned long code)
{
    const unsigned long key = code & 0xFF;
    if (key != RAWKEY_UP && key != RAWKEY_DOWN)
        return;
    PicEntry* next = neighbour(bilderListe, getHighlighted(), key);
    if (!next) {
        trace("HINWEIS: bereis am Kopf/Ende der Liste oder Liste leer !\n");
        return;
    }
    setHighlighted(next, true);
    // Moving through the list never raises a requester: a file without preview shows the
    // stand-in, and a click on its row explains why.
    holdingPreviewError_ = true;
    ++heldPreviewErrorRound_; // a click's requester still waiting is moot now
    doBildPreview(next);
    holdingPreviewError_ = false;
    heldPreviewError_ = nullptr;
}
