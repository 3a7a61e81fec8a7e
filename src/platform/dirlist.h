#pragma once
// Directory listing without following links.
#include <cstdint>
#include <dirent.h>
#include <string>

#include "datestamp.h"

namespace platform {

enum EntryType : long { ST_FILE = 1, ST_DIR = 2, ST_LINK = 3, ST_OTHER = 4 };

struct ExamineData {
    std::string name;
    long type = ST_OTHER;
    int64_t fileSize = 0;
    DateStamp date{};
};

class DirContext {
public:
    DirContext() = default;
    ~DirContext();
    DirContext(const DirContext&) = delete;
    DirContext& operator=(const DirContext&) = delete;

    // path is a program path. False with IoErr set when the drawer cannot be listed.
    bool open(const char* path);
    // Next entry (skipping "." and ".."). False at the end (IoErr 232) or on an error.
    bool next(ExamineData& out);
    // The listed folder's descriptor, for opening its files by name (-1 when not open).
    int fd() const;

private:
    DIR* dir_ = nullptr;
};

} // namespace platform
