#pragma once
// Text catalogs: UTF-8 files of "id text" lines, looked up per preferred language.
#include <map>
#include <string>
#include <vector>

class Catalog {
public:
    // Parses one catalog file. Malformed lines are skipped, and so is a text of the text
    // table that cannot stand in for the built-in one (translationProblem), with a trace
    // line naming it. False when unreadable.
    bool loadFile(const std::string& path);
    // Parses catalog text (the content of a file).
    void loadText(const std::string& text);
    // The text for id, or null.
    const char* find(long id) const;
    // The same, with the text's length in bytes (menu texts hold a NUL).
    const char* find(long id, size_t* length) const;
    size_t size() const { return texts_.size(); }

private:
    std::map<long, std::string> texts_;
};

// The languages the user prefers, most wanted first, from LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG ("de_DE.UTF-8" gives "de_DE" then "de"); "C" and "POSIX" are left out.
std::vector<std::string> preferredLanguages();
// The folders holding the program's data (catalogs/LANG/name, the icon): the program's
// folder, ../share/bildfuchs beside it, the configured data folder.
std::vector<std::string> catalogFolders();
// The first readable file of that name in those folders, or "".
std::string findDataFile(const char* name);
// Opens name for the first preferred language that has one; null when none, or when German
// (the built-in texts) comes first. language, when given, is set to the language chosen:
// the catalog's, else that German one, else "de".
Catalog* OpenCatalog(const char* name, std::string* language = nullptr);
void CloseCatalog(Catalog* catalog);
// The catalog's text for id when the catalog is open and holds it, else builtin.
const char* GetCatalogStr(const Catalog* catalog, long id, const char* builtin);
