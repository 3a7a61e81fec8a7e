#pragma once
// What a file of the card is, by its name's extension: a picture, a video, a sidecar that
// belongs to one, a sound file or something else.
#include <string_view>

enum class FileKind { Picture, Video, Sidecar, Sound, Other };

// The parts of a listed name such as "101CANON/IMG_0001.JPG": the folder part with its
// "/" ("101CANON/", or empty), and of the last component the stem (up to its last dot,
// "IMG_0001") and the extension (after that dot, "JPG"). A component without a dot is all
// stem; a hidden one (a leading ".") is all stem too and has no extension.
struct NameParts {
    std::string_view folder;
    std::string_view component;
    std::string_view stem;
    std::string_view extension;
    bool hidden = false;
};
NameParts splitName(const char* name);

// The kind of a file by the extension of its last component, case ignored. Pictures: JPEG,
// the cameras' RAW formats, HEIC/HEIF/AVIF, PNG and TIFF. Videos: the cameras' and phones'
// video files, also the low-resolution copies action cameras write beside a video (.lrv,
// .lrf), which are videos of their own that play anywhere. Sidecars: .xmp, .thm, .aae.
// Sound: .wav, .mp3, .m4a, .aac. A hidden name, a name without an extension and every
// other extension: Other.
//
// A sound file is a sidecar only beside a picture of the same stem in the same folder (a
// camera's voice memo); without such a picture it is a file like any other. Whether there
// is one takes the folder's listing: see isSidecarOf.
FileKind kindOfName(const char* name);

// A picture in one of the cameras' RAW formats: a Picture that is not JPEG, HEIC/HEIF/AVIF,
// PNG or TIFF. DNG counts as RAW.
bool isRawName(const char* name);

// Whether sidecarName belongs to entryName: a Sidecar beside a Picture or Video, or a Sound
// file beside a Picture, in the same folder part (byte for byte: the listing spells one
// folder one way, and two spellings are two folders where case counts), whose stem equals
// the entry's stem, case ignored ("IMG_0001.XMP" for "IMG_0001.CR2" and "img_0001.jpg"), or
// the entry's whole last component ("IMG_0001.CR2.xmp" for "IMG_0001.CR2" alone).
bool isSidecarOf(const char* sidecarName, const char* entryName);

// a and b equal, ASCII letters compared without case.
bool equalNoCase(std::string_view a, std::string_view b);
