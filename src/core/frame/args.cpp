/*
 * Parses the command line words into ParsedArgs in one pass from left to right. ReadArgs takes
 * help and version words as flags and expects any other word to be the DEBUG keyword; the first
 * error ends the pass, with its code stored through fail.
 */
#include "core/frame/args.h"

#include <cctype>

#include "platform/doserror.h"

namespace {

constexpr const char kKeyword[] = "DEBUG";

bool isKeyword(const std::string& word)
{
    if (word.size() != sizeof(kKeyword) - 1)
        return false;
    // The cast keeps bytes above 127 from reaching toupper as negative values, which would be
    // undefined.
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != kKeyword[i])
            return false;
    return true;
}

// "DEBUG=value" (keyword without case): true with the value.
bool keywordWithValue(const std::string& word, std::string& value)
{
    size_t eq = word.find('=');
    if (eq == std::string::npos || !isKeyword(word.substr(0, eq)))
        return false;
    // The split is at the first equals sign, so DEBUG=a=b gives the value a=b.
    value = word.substr(eq + 1);
    return true;
}

bool fail(long code)
{
    platform::SetIoErr(code);
    return false;
}

} // namespace

bool ReadArgs(const std::vector<std::string>& args, ParsedArgs& out)
{
    out = ParsedArgs{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "?" || word == "--help") {
            out.help = true;
            continue;
        }
        if (word == "--version") {
            out.version = true;
            continue;
        }
        std::string value;
        bool inlineValue = keywordWithValue(word, value);
        if (!inlineValue && !isKeyword(word))
            return fail(platform::ERROR_TOO_MANY_ARGS); // a word the template has no place for
        if (out.hasDebug)
            return fail(platform::ERROR_TOO_MANY_ARGS); // the keyword is filled already
        if (!inlineValue) {
            if (i + 1 == args.size())
                return fail(platform::ERROR_REQUIRED_ARG_MISSING);
            // The next word is the value whatever it says: DEBUG --help stores "--help" and does
            // not ask for help.
            value = args[++i];
        }
        out.hasDebug = true;
        out.debugValue = value;
    }
    platform::SetIoErr(0);
    return true;
}
