#pragma once
// Start-up and shutdown of the program, in pieces that tests can call.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// What the command line asks for.
struct StartChoice {
    bool run = false;      // open the main window
    int exitCode = 0;      // when not run: 0 for ?, --help, --version; 10 for a parse error
    long debug = 0;        // 1 = trace lines
    bool hasDebug = false; // the DEBUG keyword was given
    std::string debugValue;
};

// Parses args (without the program name) against "DEBUG/K". Help and version texts go
// to out; a parse error is reported with PrintFault and progName as header.
StartChoice chooseStart(const std::vector<std::string>& args, const char* progName, std::FILE* out);

// The folder that holds Bildfuchs.prefs: progDir when it is writable or already holds the
// file, else xdgConfigHome/bildfuchs or home/.config/bildfuchs (created when needed).
// Empty or relative environment values are ignored; progDir when nothing else works.
std::string chooseSettingsDir(const std::string& progDir, const char* xdgConfigHome, const char* home);

class QTranslator;
// Qt's own texts (its dialogs' buttons and the like) in language, as the catalog lookup chose
// it: qtbase_<language>.qm from Qt's translations folder. Null when Qt has none for it.
std::unique_ptr<QTranslator> qtTranslation(const std::string& language);

// The whole run of the program; main only hands over.
int runBildfuchs(int argc, char** argv);
