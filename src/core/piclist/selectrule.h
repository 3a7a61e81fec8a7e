#pragma once
// The selection rules: which entries a rule ticks or unticks.
#include "core/piclist/entry.h"

// SEL_new ticks what is not yet downloaded (an entry not marked present) and unticks the rest.
enum SELaction : long {
    SEL_all = 1,
    SEL_none = 2,
    SEL_swap = 3,
    SEL_yesterday = 4,
    SEL_today = 5,
    SEL_new = 6
};

// The date column's words for today and yesterday: cut to 10 characters (not bytes), so
// that a word in any script shows whole when it fits.
constexpr size_t DATE_WORD_CHARS = 10;
constexpr size_t DATE_WORD_SIZE = DATE_WORD_CHARS * 4 + 1;
void cutDateWord(const char* word, char (&out)[DATE_WORD_SIZE]);

// The rules act on every picture and every video, whatever its name is like (the kind of
// its name, core/piclist/filekind.h); a sidecar or any other file is left alone.
bool isRuleEntry(const char* name);

// The tick of one entry on its own (name, date column, tick) after action. yesterday and
// today are the date words as the date column holds them. SEL_new needs the entry's mark
// and leaves the tick here (applySelectRule carries it out).
bool ruleTick(SELaction action, bool ticked, const char* name, const char* date, const char* yesterday,
              const char* today);

// Applies action to every entry of list. The pictures of one shot, two or more pictures of
// one stem in one folder of which at least one is RAW ("IMG_0001.CR2" and "IMG_0001.JPG",
// case ignored), are ticked and unticked together: all and none as for one; swap gives them
// all the opposite of the tick of their other pictures than RAW (ticked when any of those is;
// a shot of RAW pictures alone goes by all of them); yesterday and today tick them all when
// any of them has that date word (a RAW and its JPEG may be written on either side of
// midnight); new ticks them all when any of them is not yet downloaded and unticks them
// all else. A tick set by hand stays the row's own until a rule acts. Linear in the list
// but for one sort of its pictures. Returns false when the memory for that sort ran out;
// then no tick has changed.
bool applySelectRule(BilderListe& list, SELaction action, const char* yesterday, const char* today);
