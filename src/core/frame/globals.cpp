#include "core/frame/globals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// The version text as a version command finds it in the binary: a NUL, "$VER: ", name,
// version and date; the maker's line follows on the next line.
static const char kVersion[] = "\0$VER: Bildfuchs 1.02 (19.04.2026)\n© 2026 The Bildfuchs developers";

const char* gb_Version = kVersion;
const char* gb_ArgTemplate = "DEBUG/K";
const char* gb_Args[1] = {nullptr};
Catalog* gb_Catalog = nullptr;
long gb_Debug = 0;

namespace {

constexpr size_t kVerPrefix = 7; // NUL and "$VER: "

const char* versionEnd()
{
    return std::strchr(kVersion + kVerPrefix, '\n');
}

} // namespace

const char* versionText()
{
    static const std::string line(kVersion + kVerPrefix, versionEnd());
    return line.c_str();
}

const char* makerText()
{
    return versionEnd() + 1;
}

void trace(const char* fmt, ...)
{
    if (!gb_Debug)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}
