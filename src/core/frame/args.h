#pragma once
// The command line in AmigaDOS argument syntax against the template "DEBUG/K".
#include <string>
#include <vector>

struct ParsedArgs {
    bool hasDebug = false;  // the keyword was given
    std::string debugValue; // its value
    bool help = false;      // "?" or --help
    bool version = false;   // --version
};

// args without the program name. False with IoErr set (e.g. 116, 118) on a parse error.
bool ReadArgs(const std::vector<std::string>& args, ParsedArgs& out);
