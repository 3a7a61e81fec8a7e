#pragma once
// Where the pictures come from: what the scan, the copy and the deletion need of a card, and
// nothing else. The card is named by program paths ("CAM:DCIM/100CANON/IMG_0001.JPG"); how a
// path reaches the card's files is the source's business. A mounted volume is one source
// (card::MountedVolume); a phone that the desktop mounts is another. Every call answers as
// the platform layer does: false (or a null folder) with IoErr set to the DOS error; the
// files it opens are RAII files of their own.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dirlist.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace card {

// One folder of the card, open for its listing. While it lives, its files are opened and
// looked at by their names in it, so that what is read is what was listed even when the
// folder's path comes to name another folder meanwhile. openHead, examineOpen and examine may
// be called from several threads at once (the scan's head readers); next and close only from
// the one that opened it.
class Folder {
public:
    virtual ~Folder() = default;

    // The next entry (never "." or ".."): its name and its type, and its size and date when the
    // listing gives them (examined true); else examineOpen or examine complete it. False at the
    // end (IoErr 232) or on an error.
    virtual bool next(platform::ExamineData& out) = 0;
    // Opens the file name of this folder for reading its head: never through a link, never
    // waiting for a FIFO's writer. False with IoErr set; 205 when the name is gone.
    virtual bool openHead(const char* name, platform::File& out) const = 0;
    // Completes out, whose name is that of file (opened by openHead), from the open file.
    virtual bool examineOpen(const platform::File& file, platform::ExamineData& out) const = 0;
    // Completes out by looking at its name in this folder (links not followed); 205 when the
    // name is gone.
    virtual bool examine(platform::ExamineData& out) const = 0;
    // Lets go of the folder: nothing more is listed, opened or looked at through it.
    virtual void close() = 0;
};

// What tells one medium of a card from another: the card taken out and another put in, or the
// same one mounted (connected) anew, gives another stamp. Only stamps of one source compare.
struct MediumStamp {
    platform::MountStamp mount; // of a mounted volume: its mount (and desktop volume)
    uint64_t medium = 0;        // of a source that is no mounted volume: its own count of media
    bool operator==(const MediumStamp& other) const = default;
};

class PictureSource {
public:
    virtual ~PictureSource() = default;

    // The folder at path, open for its listing; null with IoErr set when it cannot be listed.
    // Memory that runs out throws std::bad_alloc, as everywhere.
    virtual std::unique_ptr<Folder> openFolder(const char* path) = 0;
    // What stands at path (links not followed) and its identity: FileType::None when nothing
    // is there; false with IoErr set when it cannot be looked at.
    virtual bool examine(const char* path, platform::FileType& type, platform::FileId& id) = 0;
    // The file at path opened for the copy (only a regular file, never waiting in the open)
    // and its identity as opened: device, inode, size and modification time. False with IoErr
    // set (212 for what is no file), file then closed.
    virtual bool openForCopy(const char* path, platform::File& file, platform::FileId& id) = 0;
    // Deletes the file at path only while it is still the one described by id and, when check
    // is given, check accepts its contents, checked just before it goes (platform::DeleteIfSame
    // says what "still the one" means).
    virtual platform::DeleteResult deleteIfSame(const char* path, const platform::FileId& id,
                                                platform::ContentCheck check, void* context) = 0;
    // The path on this machine under which the card's file or folder at path is read by the
    // readers that take a path (other formats' metadata, the image reader, the thumbnails)
    // and told apart from the download drawer. False with IoErr set when it has none.
    virtual bool hostPath(const char* path, std::string& host) = 0;
    // The stamp of the medium that holds path (a card's path; its volume part alone names the
    // whole card). False with IoErr set when it cannot be looked at (the card is gone).
    virtual bool stamp(const char* path, MediumStamp& out) = 0;
};

} // namespace card
