#pragma once
// The selection rules: which entries a rule ticks or unticks.
#include "piclist/entry.h"

enum SELaction : long { SEL_all = 1, SEL_none = 2, SEL_swap = 3, SEL_yesterday = 4, SEL_today = 5 };

// The date column's words for today and yesterday: cut to 10 characters (not bytes), so
// that a word in any script shows whole when it fits.
constexpr size_t DATE_WORD_CHARS = 10;
constexpr size_t DATE_WORD_SIZE = DATE_WORD_CHARS * 4 + 1;
void cutDateWord(const char* word, char (&out)[DATE_WORD_SIZE]);

// The rules touch only names of exactly 8 characters followed by ".JPG" in any case.
bool isJpegEntry(const char* name);

// The tick of an entry (name, date column, tick) after action. yesterday and today are the
// date words as the date column holds them.
bool ruleTick(SELaction action, bool ticked, const char* name, const char* date, const char* yesterday,
              const char* today);

// Applies action to every entry of list.
void applySelectRule(BilderListe& list, SELaction action, const char* yesterday, const char* today);
