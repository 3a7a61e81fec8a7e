#pragma once
// The program's globals.
class Catalog;

extern const char* gb_Version;     // "\0$VER: Bildfuchs 1.02 (19.04.2026)" and the maker's line
extern const char* gb_ArgTemplate; // "DEBUG/K"
extern const char* gb_Args[1];     // value of DEBUG, or null
extern Catalog* gb_Catalog;        // the catalog the texts are taken from; owned by whoever opened it
extern long gb_Debug;              // 1 = trace lines to standard output

// The version text after "$VER: " (title of windows, --version).
const char* versionText();
// The line naming the maker, which follows the version line in gb_Version.
const char* makerText();

// Prints a trace line (printf-style) to standard output when gb_Debug is set.
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
