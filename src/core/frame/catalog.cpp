/*
 * Finds, reads and serves the translations that stand in for the built-in German texts.
 * OpenCatalog goes through preferredLanguages in order and, for each language, through
 * catalogFolders; the first file that loads wins. loadFile passes the content to loadText, which
 * keeps the lines that parse and suit the built-in text. GetCatalogStr looks texts up by id and
 * falls back to the built-in one. A catalog from OpenCatalog belongs to the caller until
 * CloseCatalog deletes it.
 */
#include "core/frame/catalog.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "platform/paths.h"

namespace {

constexpr long kMaxId = 0x7fffffffL;

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool validUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        int more = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : -1;
        // C0 and C1 could only begin overlong forms, and lead bytes above F4 lie beyond U+10FFFF.
        // The last test catches a sequence cut off by the end of the text.
        if (more < 0 || (c >= 0xC0 && c < 0xC2) || c > 0xF4 || end - p <= more)
            return false;
        // The mask keeps the lead byte's payload bits. For E2 82 AC, more is 2 and the mask 0x0F
        // leaves 2; the loop then makes 0x82 and 0x20AC.
        unsigned long cp = more == 0 ? c : c & (0x3F >> more);
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong two-byte forms already failed at the lead byte, so only the longer ones are
        // tested here.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

// Decodes the C escapes \n \t \\ \" \0. False on any other escape or a lone backslash.
bool unescape(const std::string& raw, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (++i == raw.size())
            return false;
        switch (raw[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case '0':
            // This puts a real zero byte into the text, so its full size is known only through the
            // length that find reports.
            out += '\0';
            break;
        default:
            return false;
        }
    }
    return true;
}

// "<id> <text>": a positive decimal id, one blank, the escaped text.
bool parseLine(const std::string& line, long& id, std::string& text)
{
    size_t pos = 0;
    id = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        id = id * 10 + (line[pos] - '0');
        // Tested after each digit, so id is at most kMaxId before the next multiplication and a
        // 64-bit long cannot overflow.
        if (id > kMaxId)
            return false;
        ++pos;
    }
    // The blank is required even before an empty text: "12 " gives id 12 with no text, while "12"
    // alone is refused.
    if (pos == 0 || id == 0 || pos >= line.size() || line[pos] != ' ')
        return false;
    return unescape(line.substr(pos + 1), text) && validUtf8(text);
}

// "de_DE.UTF-8@euro" -> "de_DE"; appends it and its bare language, each once.
void addLocale(std::vector<std::string>& langs, std::string value)
{
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX")
        return;
    // The full form goes first, so a catalog for fr_CA is tried before the one for fr.
    std::vector<std::string> forms{value};
    size_t sep = value.find('_');
    if (sep != std::string::npos && sep > 0)
        forms.push_back(value.substr(0, sep));
    for (const auto& form : forms) {
        bool known = false;
        for (const auto& l : langs)
            known = known || l == form;
        if (!known)
            langs.push_back(form);
    }
}

const char* envValue(const char* name)
{
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so an empty LC_ALL does not hide LC_MESSAGES.
    return v && *v ? v : nullptr;
}

// The built-in texts are German, so a German preference needs no catalog.
bool isGerman(const std::string& lang)
{
    return lang == "de" || lang.rfind("de_", 0) == 0;
}

} // namespace

bool Catalog::loadFile(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    // An empty file sets the fail state of content, not of in, so it loads as a catalog without
    // texts.
    content << in.rdbuf();
    if (in.bad())
        return false;
    loadText(content.str());
    return true;
}

void Catalog::loadText(const std::string& text)
{
    size_t start = 0;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        start = 3; // byte order mark
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline is still read; start then moves past the size and ends the
        // loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        long id = 0;
        std::string value;
        if (!parseLine(line, id, value))
            continue;
        // A translation the program cannot use as it uses the built-in text is left out,
        // so the built-in text stays.
        if (const TextEntry* entry = findText(id)) {
            std::string problem = translationProblem(*entry, value.data(), value.size());
            if (!problem.empty()) {
                trace("Bildfuchs: catalog text %ld ignored: %s\n", id, problem.c_str());
                continue;
            }
        }
        // A repeated id replaces the earlier text. Ids that findText does not know are stored
        // without the check above.
        texts_[id] = value;
    }
}

const char* Catalog::find(long id) const
{
    return find(id, nullptr);
}

// The returned pointer refers to the catalog's own string and is valid only while that entry lives
// unchanged. length is left untouched when the id is not found.
const char* Catalog::find(long id, size_t* length) const
{
    auto it = texts_.find(id);
    if (it == texts_.end())
        return nullptr;
    if (length)
        *length = it->second.size();
    return it->second.c_str();
}

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> langs;
    if (const char* list = envValue("LANGUAGE")) {
        std::string all(list);
        size_t start = 0;
        // For "fr:en" the second round finds no colon, sets end to 5 and start to 6, and so stops.
        // Empty entries are dropped by addLocale.
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos)
                end = all.size();
            addLocale(langs, all.substr(start, end - start));
            start = end + 1;
        }
    }
    // The locale of messages: LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = envValue(name)) {
            addLocale(langs, v);
            // The first variable that is set decides, even when addLocale drops its value: with
            // LC_ALL=C, LANG is not consulted.
            break;
        }
    }
    return langs;
}

std::vector<std::string> catalogFolders()
{
    std::vector<std::string> folders;
    // The order of the calls is the search order; empty and repeated folders are skipped so that
    // no folder is searched twice.
    auto add = [&folders](const std::string& dir) {
        if (dir.empty())
            return;
        for (const std::string& f : folders)
            if (f == dir)
                return;
        folders.push_back(dir);
    };
    const std::string& prog = platform::programDir();
    add(prog);
    // An installed program finds its data in ../share/bildfuchs, wherever it was installed.
    if (!prog.empty()) {
        std::error_code ec;
        std::filesystem::path share = std::filesystem::path(prog) / ".." / "share" / "bildfuchs";
        // weakly_canonical resolves the "..", so the duplicate check compares a plain path.
        if (std::filesystem::is_directory(share, ec))
            add(std::filesystem::weakly_canonical(share, ec).string());
    }
#ifdef BILDFUCHS_DATADIR
    add(BILDFUCHS_DATADIR);
#endif
    return folders;
}

std::string findDataFile(const char* name)
{
    // The first folder that has the file wins, so a copy beside the program goes before an
    // installed one.
    for (const std::string& folder : catalogFolders()) {
        std::string path = folder + "/" + name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec))
            return path;
    }
    return {};
}

Catalog* OpenCatalog(const char* name, std::string* language)
{
    // Preset to the language of the built-in texts, for when no preferred language has a catalog.
    if (language)
        *language = "de";
    for (const auto& lang : preferredLanguages()) {
        // German ends the search: with the order fr, de, en, a missing French catalog leads to the
        // built-in texts and English is not tried.
        if (isGerman(lang)) {
            if (language)
                *language = lang;
            return nullptr;
        }
        for (const auto& folder : catalogFolders()) {
            auto catalog = std::make_unique<Catalog>();
            if (catalog->loadFile(folder + "/catalogs/" + lang + "/" + name)) {
                if (language)
                    *language = lang;
                return catalog.release();
            }
        }
    }
    return nullptr;
}

void CloseCatalog(Catalog* catalog)
{
    // Deleting null does nothing, so the null that OpenCatalog returns for German may be passed
    // in.
    delete catalog;
}

const char* GetCatalogStr(const Catalog* catalog, long id, const char* builtin)
{
    if (!catalog)
        return builtin;
    const char* text = catalog->find(id);
    return text ? text : builtin;
}
