#pragma once
// The picture folders of a camera card, in the order the list shows them.
//
// Cameras write into DCIM/100CANON, then DCIM/101CANON after 999 pictures (some make one
// folder a day, 100_1231); phones into DCIM/Camera and DCIM/Screenshots; video cameras keep
// their clips outside DCIM (PRIVATE/AVCHD/BDMV/STREAM, PRIVATE/M4ROOT/CLIP, MP_ROOT/...).
// The camera path names one folder of the card; the whole card is that folder and every
// such folder of the same volume.
#include <string>
#include <vector>

#include "platform/dirlist.h"

namespace card {
class PictureSource;
}

struct CardFolder {
    std::string path;  // the folder's program path ("CAM:DCIM/101CANON")
    std::string shown; // what the name column shows before its files' names ("101CANON/"), "" for the camera
                       // path's own
    bool camera = false; // the camera path's own folder: its files are named through the camera path
};

// A folder's entries as one listing of it gave them (names and types, in listing order), and
// the code that listing ended with (ERROR_NO_MORE_ENTRIES when it was read to its end).
struct FolderListing {
    std::string path; // the folder listed (program path); empty: none was kept
    std::vector<platform::ExamineData> entries;
    long endCode = 0;
};

// The folders of the card that holds the camera path camPath (a program path), in list order:
// the folders directly in DCIM (DCF folders "NNNxxxxx" by their number, then the others by
// name), then the video folders, with the camera path's own folder first when it is none of
// them (so also when it is the volume itself or its DCIM folder, which name the same card:
// files that lie there directly are listed too). Hidden folders (a leading ".") and all
// others (MISC and the like) are left out. A camera path that names no volume ("/media/..."
// or a relative one) is its one folder. Folders that cannot be listed are left out, never an
// error here. The card is read through source. When the camera path's own folder is one of
// those listed to find them (the volume itself, or its DCIM folder) and cameraListing is
// given, that listing is kept there, so that the folder need not be listed again.
std::vector<CardFolder> cardFolders(const char* camPath, card::PictureSource& source,
                                    FolderListing* cameraListing = nullptr);
// The same through the mounted volumes.
std::vector<CardFolder> cardFolders(const char* camPath);

// Whether name (one folder name) is a DCF folder name: three digits from 100 to 999 and up to
// five more characters of letters, digits or "_" (cameras write five; some tools fewer);
// number receives the three digits' value.
bool isDcfFolderName(const char* name, int& number);
