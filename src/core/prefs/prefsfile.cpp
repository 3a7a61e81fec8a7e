// The settings record's file image and the settings file.
#include "core/prefs/prefsfile.h"

#include <cstring>
#include <fcntl.h>
#include <string>

#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Offsets of the file image.
enum : size_t {
    OFF_FORMID = 0,
    OFF_FORMSIZE = 4,
    OFF_FORMTYPE = 8,
    OFF_CHUNKID = 12,
    OFF_CHUNKSIZE = 16,
    OFF_CAMPATH = 20,
    OFF_DOWNLOADPATH = 321,
    OFF_PREFIX = 622,
    OFF_DELPIC = 626,
    OFF_SELECT = 627,
    OFF_OFFSET = 628,
    OFF_WINPOS = 632,
    OFF_WINSIZE = 636,
    OFF_BOXLEFT = 640,
    OFF_BOXTOP = 644,
    OFF_BOXWIDTH = 648,
    OFF_BOXHEIGHT = 652,
};

constexpr uint32_t FORM_SIZE = PREFS_FILE_SIZE - 8;
constexpr uint32_t CHUNK_SIZE = PREFS_FILE_SIZE - 20;

void putBE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t getBE32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int32_t getBE32s(const unsigned char* p)
{
    return static_cast<int32_t>(getBE32(p));
}

// A text field read from the file: when it holds no NUL within its width, it ends at its
// last byte, and a UTF-8 sequence that this cut leaves incomplete is dropped as well.
void readTextField(const unsigned char* in, char* field, size_t width)
{
    std::memcpy(field, in, width); // whole, so that a save writes back what was read
    if (std::memchr(field, 0, width))
        return;
    field[platform::utf8Prefix(field, width, width - 1)] = 0;
}

} // namespace

void prefsToBytes(const PrefsData& d, unsigned char out[PREFS_FILE_SIZE])
{
    std::memset(out, 0, PREFS_FILE_SIZE);
    std::memcpy(out + OFF_FORMID, d.formId, 4);
    putBE32(out + OFF_FORMSIZE, d.formSize);
    std::memcpy(out + OFF_FORMTYPE, d.formType, 4);
    std::memcpy(out + OFF_CHUNKID, d.chunkId, 4);
    putBE32(out + OFF_CHUNKSIZE, d.chunkSize);
    std::memcpy(out + OFF_CAMPATH, d.campath, sizeof d.campath);
    std::memcpy(out + OFF_DOWNLOADPATH, d.downloadpath, sizeof d.downloadpath);
    std::memcpy(out + OFF_PREFIX, d.prefix, sizeof d.prefix);
    out[OFF_DELPIC] = d.delpic;
    out[OFF_SELECT] = d.select;
    putBE32(out + OFF_OFFSET, static_cast<uint32_t>(d.offset));
    putBE32(out + OFF_WINPOS, static_cast<uint32_t>(d.winpos));
    putBE32(out + OFF_WINSIZE, static_cast<uint32_t>(d.winsize));
    putBE32(out + OFF_BOXLEFT, static_cast<uint32_t>(d.boxLeft));
    putBE32(out + OFF_BOXTOP, static_cast<uint32_t>(d.boxTop));
    putBE32(out + OFF_BOXWIDTH, static_cast<uint32_t>(d.boxWidth));
    putBE32(out + OFF_BOXHEIGHT, static_cast<uint32_t>(d.boxHeight));
}

void prefsFromBytes(const unsigned char in[PREFS_FILE_SIZE], PrefsData& d)
{
    std::memcpy(d.formId, in + OFF_FORMID, 4);
    d.formSize = getBE32(in + OFF_FORMSIZE);
    std::memcpy(d.formType, in + OFF_FORMTYPE, 4);
    std::memcpy(d.chunkId, in + OFF_CHUNKID, 4);
    d.chunkSize = getBE32(in + OFF_CHUNKSIZE);
    readTextField(in + OFF_CAMPATH, d.campath, sizeof d.campath);
    readTextField(in + OFF_DOWNLOADPATH, d.downloadpath, sizeof d.downloadpath);
    readTextField(in + OFF_PREFIX, d.prefix, sizeof d.prefix);
    d.delpic = in[OFF_DELPIC];
    d.select = in[OFF_SELECT];
    d.offset = getBE32s(in + OFF_OFFSET);
    d.winpos = getBE32s(in + OFF_WINPOS);
    d.winsize = getBE32s(in + OFF_WINSIZE);
    d.boxLeft = getBE32s(in + OFF_BOXLEFT);
    d.boxTop = getBE32s(in + OFF_BOXTOP);
    d.boxWidth = getBE32s(in + OFF_BOXWIDTH);
    d.boxHeight = getBE32s(in + OFF_BOXHEIGHT);
}

// The form size (bytes 4-7) is not examined.
bool prefsHeaderValid(const unsigned char in[PREFS_FILE_SIZE])
{
    return std::memcmp(in + OFF_FORMID, "FORM", 4) == 0 && std::memcmp(in + OFF_FORMTYPE, "PREF", 4) == 0 &&
           std::memcmp(in + OFF_CHUNKID, "BFX1", 4) == 0 && getBE32(in + OFF_CHUNKSIZE) == CHUNK_SIZE;
}

void prefsDefaults(PrefsData& d)
{
    d = PrefsData{};
    std::memcpy(d.formId, "FORM", 4);
    d.formSize = FORM_SIZE;
    std::memcpy(d.formType, "PREF", 4);
    std::memcpy(d.chunkId, "BFX1", 4);
    d.chunkSize = CHUNK_SIZE;
    d.boxLeft = d.boxTop = d.boxWidth = d.boxHeight = -1;
}

PrefsRead readPrefsFile(const char* hostPath, PrefsData& d)
{
    platform::File file;
    if (!file.openHostRegular(hostPath)) {
        // A FIFO, a device or a folder under the settings file's name is no settings file;
        // the open does not wait for a writer.
        if (platform::IoErr() == platform::ERROR_OBJECT_WRONG_TYPE)
            return PrefsRead::WrongType;
        return PrefsRead::Unread;
    }
    // Only the first 656 bytes are read; a shorter file is not a settings file of ours.
    unsigned char buf[PREFS_FILE_SIZE];
    size_t have = 0;
    while (have < sizeof buf) {
        const long n = file.read(buf + have, sizeof buf - have);
        if (n < 0)
            return PrefsRead::Unread; // unreadable: silent, like a missing file
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    if (have < sizeof buf || !prefsHeaderValid(buf))
        return PrefsRead::WrongType;
    prefsFromBytes(buf, d);
    return PrefsRead::Loaded;
}

long writePrefsFile(const char* hostPath, const char* tempPath, const PrefsData& d)
{
    unsigned char buf[PREFS_FILE_SIZE];
    prefsToBytes(d, buf);
    return writeWholeFile(hostPath, tempPath, buf, sizeof buf);
}

long writeWholeFile(const char* hostPath, const char* tempPath, const unsigned char* bytes, size_t length)
{
    // A settings file that exists but may not be written stays as it is.
    {
        platform::File probe;
        if (!probe.openHost(hostPath, O_WRONLY | O_NONBLOCK) &&
            platform::IoErr() != platform::ERROR_OBJECT_NOT_FOUND)
            return platform::IoErrOr(platform::ERROR_WRITE_PROTECTED);
    }

    platform::DeleteFile(tempPath); // a leftover of an earlier failed run
    platform::File file;
    if (!file.openHost(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW))
        return platform::IoErrOr(platform::ERROR_WRITE_PROTECTED);
    // The error of a failed step, never 0: a short write without errno counts as a full disk.
    long code = 0;
    if (file.write(bytes, length) != static_cast<long>(length))
        code = platform::IoErrOr(platform::ERROR_DISK_FULL);
    else if (!file.sync())
        code = platform::IoErrOr(platform::ERROR_DISK_FULL);
    if (!file.close() && code == 0)
        code = platform::IoErrOr(platform::ERROR_DISK_FULL);
    if (code == 0 && !platform::Rename(tempPath, hostPath))
        code = platform::IoErrOr(platform::ERROR_WRITE_PROTECTED);
    if (code != 0) {
        platform::DeleteFile(tempPath);
        return code;
    }
    // The new name in place: make it durable. A name that may not outlive a crash is no saved
    // setting, so a failure here fails the save (the new file stays; the next save tries again).
    std::string drawer = platform::hostFolder(hostPath);
    platform::anchorHostPath(drawer);
    if (!platform::SyncDir(drawer.c_str()))
        return platform::IoErrOr(platform::ERROR_DISK_FULL);
    return 0;
}

void volumeName(const char* path, char* out, size_t size)
{
    if (!path)
        path = "";
    if (!*path) { // an empty drawer stays empty and never names the current directory
        out[0] = 0;
        return;
    }
    std::string host;
    std::string full;
    if (platform::toHostPath(path, host) && platform::fromHostPath(host.c_str(), full) &&
        platform::copyBounded(out, full.c_str(), size))
        return;
    if (!platform::copyBounded(out, path, size)) {
        out[0] = 0;
        platform::SetIoErr(platform::ERROR_LINE_TOO_LONG);
    }
}

bool cameraPathWellFormed(const char* path)
{
    if (!path || !*path)
        return false;
    if (path[0] == '/')
        return true;
    const char* colon = std::strchr(path, ':');
    if (!colon || colon == path || colon[1] == '\0')
        return false;
    const size_t volume = size_t(colon - path);
    return volume <= CAMERA_VOLUME_MAX && std::memchr(path, '/', volume) == nullptr;
}
