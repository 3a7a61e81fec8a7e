// TEMPORARY stubs so the tree links while the frame is written; removed when it lands.
#include <cstdio>
#include "frame/args.h"
#include "frame/catalog.h"
#include "frame/globals.h"
#include "frame/requester.h"
#include "frame/texts.h"

// The header has already declared these names extern, which gives the const objects defined here
// external linkage.
#define X(name, id, text) const TextEntry name{id, text, #name, false};
#define XM(name, id, text) const TextEntry name{id, text, #name, true};
BF_TEXTS(X)
#undef X
#undef XM
const TextEntry* const gb_Texts[] = {nullptr};
// Zero entries, so a loop bounded by this count never reads the null that only keeps the array
// from being empty.
const size_t gb_TextCount = 0;
const char* tx(const TextEntry& e) { return e.text; }
// Steps over the key and its NUL, so "Q\0Beenden" gives "Beenden".
const char* menuLabel(const TextEntry& e) { return e.text + 2; }
char menuKey(const TextEntry& e, bool) { return e.text[0]; }
const char* gb_Version = "\0$VER: Bildfuchs 1.02 (19.04.2026)";
const char* gb_ArgTemplate = "DEBUG/K";
const char* gb_Args[1] = {nullptr};
Catalog* gb_Catalog = nullptr;
long gb_Debug = 0;
const char* versionText() { return "Bildfuchs 1.02 (19.04.2026)"; }
void trace(const char*, ...) {}
unsigned long DisplayRequester(unsigned long, const char*, const char*, ...) { return 0; }
// Static storage starts zeroed and outlives the call, so the result is a valid empty string.
char* baueErrorStr(long) { static char b[150]; return b; }
char* FaultStr(long) { static char b[200]; return b; }
QScreen* getActiveScreen() { return nullptr; }
void setRequesterHook(RequesterHook) {}
// Reports success and leaves the caller's ParsedArgs as it was.
bool ReadArgs(const std::vector<std::string>&, ParsedArgs&) { return true; }
