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
    int64_t mtimeSec = 0; // the modification time in seconds since 1970
    // False while only the name and the type are known (nextListed): the size and the date
    // are still to be looked at.
    bool examined = false;
};

class File;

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
    // As next, but the type comes from the listing itself where the file system gives it,
    // and the entry is not looked at (examined false); examineOpen or examine complete it.
    // An entry whose type the listing does not give is looked at as next does.
    bool nextListed(ExamineData& out);
    // Completes out from the file opened from this folder under out's name (fstat). False
    // with IoErr set when it cannot be looked at.
    static bool examineOpen(const File& file, ExamineData& out);
    // Completes out by looking at its name in this folder (links not followed). False with
    // IoErr set when it cannot be looked at; 205 when the name is gone.
    bool examine(ExamineData& out) const;
    // The listed folder's descriptor, for opening its files by name (-1 when not open).
    int fd() const;
    // Lets go of the folder (its descriptor is closed): nothing more is listed, opened or looked
    // at through it.
    void close();

private:
    bool nextEntry(ExamineData& out, bool typeFromListing);
    DIR* dir_ = nullptr;
};

} // namespace platform
