// What a file of the card is, by its name's extension.
#include "core/piclist/filekind.h"

#include <cstring>

#include "platform/paths.h"

namespace {

// Classifies file names by looking their extension up in one constant table, and decides from two
// names whether one file accompanies the other. A name first goes through splitName, whose parts
// are views into the caller's text; lookUp then compares the extension with the table, and
// kindOfName and isRawName each read one field of the row found. isSidecarOf weighs the two kinds
// first and the stems after. Nothing here opens a file or keeps state between calls, so a wrongly
// named file is taken for what its name says.
enum class Format { Plain, Raw };

struct KnownExtension {
    const char* extension; // lower case
    FileKind kind;
    // Read by isRawName alone; rows that are not pictures carry Plain.
    Format format;
};

// Searched from the top, the first match winning, so a second row for an extension would have no
// effect. An extension without a row makes its file Other, which isSidecarOf pairs with nothing.
constexpr KnownExtension KNOWN[] = {
    // Pictures that every viewer reads.
    {"jpg", FileKind::Picture, Format::Plain},
    {"jpeg", FileKind::Picture, Format::Plain},
    {"jpe", FileKind::Picture, Format::Plain},
    {"heic", FileKind::Picture, Format::Plain},
    {"heif", FileKind::Picture, Format::Plain},
    {"hif", FileKind::Picture, Format::Plain},
    {"avif", FileKind::Picture, Format::Plain},
    {"png", FileKind::Picture, Format::Plain},
    {"tif", FileKind::Picture, Format::Plain},
    {"tiff", FileKind::Picture, Format::Plain},
    // The cameras' RAW formats.
    {"cr2", FileKind::Picture, Format::Raw},
    {"cr3", FileKind::Picture, Format::Raw},
    {"crw", FileKind::Picture, Format::Raw},
    {"nef", FileKind::Picture, Format::Raw},
    {"nrw", FileKind::Picture, Format::Raw},
    {"arw", FileKind::Picture, Format::Raw},
    {"srf", FileKind::Picture, Format::Raw},
    {"sr2", FileKind::Picture, Format::Raw},
    {"dng", FileKind::Picture, Format::Raw},
    {"orf", FileKind::Picture, Format::Raw},
    {"rw2", FileKind::Picture, Format::Raw},
    {"raw", FileKind::Picture, Format::Raw},
    {"rwl", FileKind::Picture, Format::Raw},
    {"raf", FileKind::Picture, Format::Raw},
    {"pef", FileKind::Picture, Format::Raw},
    {"ptx", FileKind::Picture, Format::Raw},
    {"srw", FileKind::Picture, Format::Raw},
    {"x3f", FileKind::Picture, Format::Raw},
    {"mrw", FileKind::Picture, Format::Raw},
    {"iiq", FileKind::Picture, Format::Raw},
    {"cap", FileKind::Picture, Format::Raw},
    {"3fr", FileKind::Picture, Format::Raw},
    {"fff", FileKind::Picture, Format::Raw},
    {"erf", FileKind::Picture, Format::Raw},
    {"mef", FileKind::Picture, Format::Raw},
    {"mos", FileKind::Picture, Format::Raw},
    {"kdc", FileKind::Picture, Format::Raw},
    {"dcr", FileKind::Picture, Format::Raw},
    {"k25", FileKind::Picture, Format::Raw},
    {"gpr", FileKind::Picture, Format::Raw},
    {"rwz", FileKind::Picture, Format::Raw},
    {"bay", FileKind::Picture, Format::Raw},
    // Videos.
    {"mov", FileKind::Video, Format::Plain},
    {"mp4", FileKind::Video, Format::Plain},
    {"m4v", FileKind::Video, Format::Plain},
    {"mts", FileKind::Video, Format::Plain},
    {"m2ts", FileKind::Video, Format::Plain},
    {"m2t", FileKind::Video, Format::Plain},
    {"avi", FileKind::Video, Format::Plain},
    {"3gp", FileKind::Video, Format::Plain},
    {"mpg", FileKind::Video, Format::Plain},
    {"mpeg", FileKind::Video, Format::Plain},
    {"mkv", FileKind::Video, Format::Plain},
    {"wmv", FileKind::Video, Format::Plain},
    {"webm", FileKind::Video, Format::Plain},
    {"mod", FileKind::Video, Format::Plain},
    {"tod", FileKind::Video, Format::Plain},
    {"lrv", FileKind::Video, Format::Plain},
    {"lrf", FileKind::Video, Format::Plain},
    // Files that belong to a picture or video.
    {"xmp", FileKind::Sidecar, Format::Plain},
    {"thm", FileKind::Sidecar, Format::Plain},
    {"aae", FileKind::Sidecar, Format::Plain},
    {"wav", FileKind::Sound, Format::Plain},
    {"mp3", FileKind::Sound, Format::Plain},
    {"m4a", FileKind::Sound, Format::Plain},
    {"aac", FileKind::Sound, Format::Plain},
};

// The row found lies in the constant table, so the pointer stays valid; null stands for a hidden
// name or an extension without a row.
const KnownExtension* lookUp(const char* name)
{
    const NameParts parts = splitName(name);
    if (parts.hidden)
        return nullptr;
    for (const KnownExtension& known : KNOWN) {
        if (equalNoCase(parts.extension, known.extension))
            return &known;
    }
    return nullptr;
}

} // namespace

bool equalNoCase(std::string_view a, std::string_view b)
{
    // Must come before the loop, which indexes b by a's length.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (platform::asciiLower(a[i]) != platform::asciiLower(b[i]))
            return false;
    }
    return true;
}

// The parts point into name and copy nothing: name must be a terminated string, not null, and
// outlive them.
NameParts splitName(const char* name)
{
    NameParts parts;
    const std::string_view whole(name);
    const size_t slash = whole.rfind('/');
    // For "101CANON/IMG_0001.JPG" the slash is at 8, so the component starts at 9 and the folder
    // keeps its slash; without a slash the folder is empty.
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    parts.folder = whole.substr(0, start);
    parts.component = whole.substr(start);
    parts.stem = parts.component;
    parts.hidden = !parts.component.empty() && parts.component.front() == '.';
    // Searched in the component only, so a dot in a folder name does not count. "IMG_0001.CR2.xmp"
    // splits at its last dot into "IMG_0001.CR2" and "xmp"; a name ending in a dot gets an empty
    // extension.
    const size_t dot = parts.component.rfind('.');
    if (!parts.hidden && dot != std::string_view::npos) {
        parts.stem = parts.component.substr(0, dot);
        parts.extension = parts.component.substr(dot + 1);
    }
    return parts;
}

FileKind kindOfName(const char* name)
{
    const KnownExtension* known = lookUp(name);
    return known ? known->kind : FileKind::Other;
}

bool isRawName(const char* name)
{
    const KnownExtension* known = lookUp(name);
    // The null test comes first because an unknown extension has no row to read.
    return known && known->format == Format::Raw;
}

bool isSidecarOf(const char* sidecarName, const char* entryName)
{
    const FileKind sidecar = kindOfName(sidecarName);
    const FileKind entry = kindOfName(entryName);
    if (sidecar == FileKind::Sidecar) {
        if (entry != FileKind::Picture && entry != FileKind::Video)
            return false;
    } else if (sidecar == FileKind::Sound) {
        if (entry != FileKind::Picture)
            return false;
    } else {
        // A picture or video is never a sidecar: "IMG_0001.JPG" does not belong to "IMG_0001.CR2"
        // despite the equal stems.
        return false;
    }
    const NameParts s = splitName(sidecarName);
    const NameParts e = splitName(entryName);
    // Can hold for several entries: "IMG_0001.XMP" matches both the CR2 and the JPG of that stem,
    // so a caller that wants one owner must choose.
    return s.folder == e.folder && (equalNoCase(s.stem, e.stem) || equalNoCase(s.stem, e.component));
}
