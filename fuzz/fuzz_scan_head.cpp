// Feeds arbitrary bytes as a camera file to the scan's head reader: its one read of up to
// 16 KiB, the walk over the segments, the parse of a block that lies in the bytes read where it
// is, the pread of the rest of a longer one, and the walk to the frame header of a file whose
// block gives no pixel dimensions (through the head, the reads of a window beyond it). The file is a memfd
// written anew for each input; the reader is kept from one input to the next, as the scan keeps it from file
// to file, so that a parse reaching past the bytes of this file would see the last input's bytes and give
// another result than the block itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "exif/exif.h"
#include "core/piclist/scanheads.h"
#include "core/piclist/thumbplace.h"
#include "platform/files.h"

namespace {

// What the reader must give for these bytes: the walk over all of them (an exact copy, nothing
// after it) and the block found parsed on its own.
struct Expected {
    scanheads::HeadResult::Head head = scanheads::HeadResult::NoExif;
    char psize[scanheads::PSIZE_SIZE] = {};
    bool hasDims = false;
    ThumbPlace thumb;
    std::uint32_t frameWidth = 0; // the frame header's size, when the reader looks for it
    std::uint32_t frameHeight = 0;
};

// The frame header's size over all the bytes at once.
void frameOf(const unsigned char* bytes, std::size_t size, Expected& want)
{
    std::uint32_t w = 0, h = 0;
    if (exif::frame_size(bytes, size, nullptr, w, h)) {
        if (w == 0 || h == 0 || w > 65500 || h > 65500) {
            __builtin_trap(); // never a size a decoder would refuse
        }
        want.frameWidth = w;
        want.frameHeight = h;
    }
}

Expected expectedOf(const std::uint8_t* data, std::size_t size)
{
    Expected want;
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    if (size > 0) {
        std::memcpy(bytes.get(), data, size);
    }
    const exif::Location where = exif::locate_exif(bytes.get(), size, nullptr);
    if (where.kind == exif::Location::NotJpeg) {
        want.head = scanheads::HeadResult::OtherFormat;
        return want;
    }
    if (where.kind != exif::Location::Found || where.offset + where.length > size) {
        frameOf(bytes.get(), size, want);
        return want; // no block, or the file ends inside it
    }
    exif::Info info;
    if (!info.parse(bytes.get() + where.offset, where.length)) {
        want.head = scanheads::HeadResult::Undecodable;
        frameOf(bytes.get(), size, want);
        return want;
    }
    want.head = scanheads::HeadResult::Found;
    scanheads::formatSize(want.psize, static_cast<long>(info.PixelXDimension),
                          static_cast<long>(info.PixelYDimension));
    want.hasDims = info.PixelXDimension != 0 && info.PixelYDimension != 0;
    want.thumb = thumbPlaceOf(info, where.offset);
    if (!want.hasDims) {
        frameOf(bytes.get(), size, want);
    }
    return want;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int memfd = memfd_create("bildfuchs-head", MFD_CLOEXEC);
    static scanheads::HeadReader reader; // kept, with its buffer, as the scan keeps it
    if (memfd < 0 || ftruncate(memfd, 0) != 0 ||
        (size > 0 && pwrite(memfd, data, size, 0) != static_cast<ssize_t>(size))) {
        __builtin_trap();
    }
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", memfd);
    platform::File file; // a file of its own, read from its first byte
    if (!file.openHost(path, O_RDONLY)) {
        __builtin_trap();
    }
    scanheads::HeadResult got;
    got.fileSize = static_cast<std::int64_t>(size); // as the scan's look at the file gives it
    reader.read(file, got);

    const Expected want = expectedOf(data, size);
    if (got.head != want.head) {
        __builtin_trap(); // the head read gives what the bytes hold
    }
    if (want.head == scanheads::HeadResult::Found &&
        (std::strcmp(got.psize, want.psize) != 0 || got.hasDims != want.hasDims ||
         got.thumb.offset != want.thumb.offset || got.thumb.length != want.thumb.length ||
         got.thumb.orientation != want.thumb.orientation)) {
        __builtin_trap(); // and the same size and thumbnail as its block parsed on its own
    }
    if (got.frameWidth != want.frameWidth || got.frameHeight != want.frameHeight) {
        __builtin_trap(); // the frame's size as over all the bytes, also where it lies beyond the head
    }
    if (want.head != scanheads::HeadResult::Found && (got.psize[0] != '\0' || got.thumb.valid())) {
        __builtin_trap(); // nothing of an earlier file stays
    }
    return 0;
}
