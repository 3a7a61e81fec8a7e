// The selection rules on the window's list.
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/myGUI.h"
#include "core/piclist/selectrule.h"
#include "platform/paths.h"

namespace {

// The date word as the scan stores it.
struct DateWord {
    explicit DateWord(const TextEntry& text) { cutDateWord(tx(text), word); }
    char word[DATE_WORD_SIZE];
};

} // namespace

void myGUI::doSelect(SELaction action)
{
    DateWord yesterday(STR_TX_Date_Yesterday);
    DateWord today(STR_TX_Date_Today);
    if (!applySelectRule(bilderListe, action, yesterday.word, today.word))
        DisplayRequester(2, "%s", tx(STR_TX_Ok), tx(STR_TX_Err_NoMemListentry)); // no tick changed
    refreshList();
}
