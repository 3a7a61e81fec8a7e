#pragma once
// The verified copy of one picture and the transfer's path joins: what the copy did, or why
// it failed. myGUI::CopyFile and the transfer loop report on top of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "platform/files.h"
#include "core/card/checksum.h"
#include "core/card/mountedvolume.h"

struct TextEntry;

namespace transfer {

// The copy buffer: allocated once per run, every read asks for all of it.
constexpr size_t COPY_BUFFER_SIZE = 1024 * 1024;

// The ring a copy run reads the camera files ahead into (CardReader): allocated once per run.
constexpr size_t READ_RING_SIZE = 64u << 20;

// Length of the path buffers of the transfer (at most 299 characters and the NUL).
constexpr size_t PATH_BUFFER = 300;

// Joins name to drawer into buf ("/" between them unless drawer is empty or ends in ":"
// or "/"). The name is always appended, never taken as a path of its own. False when the
// result would not fit; buf then holds no usable path.
bool joinPath(char* buf, size_t size, const char* drawer, const char* name);

enum class CopyOutcome {
    Copied,       // stored under its target name
    AlreadyThere, // a byte-identical file stood under the target name (or a free name): nothing written
    NewName,      // another file held the target name; stored under "<stem>-n<ext>"
};

struct CopyResult {
    long stage = 0; // 0: done; else 1 source, 2 destination, 3 copy or proof, 4 short write
    long code = 0;  // the DOS error code of a failure
    // A text that tells more than the code's own text (for the failure requester), or null.
    const TextEntry* text = nullptr;
    CopyOutcome outcome = CopyOutcome::Copied;
    // For a text with two numbers (a copy cut short: the bytes read and the file's size).
    int64_t numbers[2] = {0, 0};
    std::string name;        // the file name the picture stands under in its date drawer
    platform::FileId source; // the camera file as it was read and proven
    ContentPrint print;      // of the camera file's bytes as they were read
    bool stopped = false;    // the copy gave way to a stop (Copier::setStop); nothing of it stays
    bool failed() const { return stage != 0; }
};

// The text of a failed copy, filled in, into buf (size bytes): false when it has none (the
// error code's own text says it).
bool copyFailureText(const CopyResult& r, char* buf, size_t size);

// Copies the camera file src into dst (both program paths), never replacing a file. A copy
// counts only when it is whole: exactly as many bytes came from the camera as its size said
// when it was opened, and after the last read it still has that size and time; else it is
// a failure (stage 3) and nothing of it stays.
//  - nothing under dst: the copy goes to a temporary name, is flushed, read back and
//    compared, then renamed to dst (a rename that never replaces) and the drawer flushed;
//  - a byte-identical file under dst: nothing is written, the picture counts as copied;
//  - another file under dst: it stays untouched and the picture goes to the first free
//    name "<stem>-2<ext>", "<stem>-3<ext>" ... (or counts as copied when one of those
//    holds it already).
// A dst that is the source file itself, or whose drawer is the camera's drawer, is refused
// (stage 2, 202). buf (size bytes, at least 2) is the copy buffer; comparisons use its halves.
// src is a path of the card that source reads.
CopyResult copyFile(const char* src, const char* dst, unsigned char* buf, size_t size,
                    card::PictureSource& source = card::mountedVolume());

// The verified copy of a run of pictures, one file ahead of the proof: while the copy of one
// picture is written to its temporary file, the copy before it (flushed, and read ahead from
// the medium by the kernel meanwhile) is read back, compared and put under its name. Each
// copy keeps every promise of copyFile; at most two are in flight, each with its own paths,
// files and checksum. The host paths are kept between copies, so that a copy after the first
// two makes no allocation of its own. The loop drives it:
//     start(n+1); finish(n); flush(n+1)
// so that a failure is always known, and reported, in list order. The card reads the next
// picture meanwhile (readNext).
//
// With a ring (ring bytes, a CardReader), a thread of the copier reads the camera files into it:
// the file being started and, once opened ahead, the next one, while this thread writes,
// flushes, reads back and renames. The camera files are still opened here, in list order;
// the bytes, their checksum and print and the proof that the file did not change are taken
// here, from the ring. A read failure of the next file waits in the ring until its start.
// Without a ring (or when it cannot be had) the copier reads the camera files itself.
class CardReader;
class Copier {
public:
    // buf (size bytes, at least 2) is the copy buffer of the run; the camera files are
    // opened through source, which must outlive the copier. ring: the bytes of the read-ahead
    // ring (chunks of size bytes); 0: none.
    Copier(unsigned char* buf, size_t size, card::PictureSource& source = card::mountedVolume(),
           size_t ring = 0);
    // Removes the temporary files of the copies still in flight; the reader thread ends.
    ~Copier();
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    // Starts the copy of src to dst (program paths): looks at the camera file and at what
    // stands under the target name and, when the picture is not there yet, writes it to a
    // temporary file beside the target (on its way to the medium, not yet flushed). The
    // result is final when it failed or when nothing had to be written; else written() is
    // true and flush() goes on. A started copy not yet flushed must be flushed or dropped
    // before the next start.
    CopyResult start(const char* src, const char* dst);
    // Asked between the reads of a file larger than the buffer: true gives the copy up
    // (start's result then says stopped).
    void setStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    // Told between the reads of a file larger than the buffer, before the stop is asked: how
    // many bytes of the camera file (of its size) have come so far.
    void setReading(std::function<void(uint64_t read, uint64_t size)> reading)
    {
        reading_ = std::move(reading);
    }
    // The camera file that the next start will copy (a program path; null or empty: none),
    // given before this start. Once this start has read its camera file's last bytes, the
    // next one is opened and the kernel asked to read up to 64 MiB of it into the cache, so
    // that the card goes on reading while this copy is flushed and the one before it is read
    // back and renamed. The next start takes that opening (or the failure of it) when it is
    // for the same path; nothing else of the next copy happens before its start.
    void readNext(const char* src);
    bool written() const { return started_ != nullptr; }
    // The started copy flushed to the medium and its read-back begun: it becomes the pending
    // copy (the one before it must have been finished). A failure removes its temporary file.
    CopyResult flush();
    // Gives up the started copy: its temporary file is removed. The reader reads on no more.
    void drop();
    bool pending() const { return pending_ != nullptr; }
    // The pending copy read back and compared, put under its name (a rename that never
    // replaces) and its drawer flushed: the final result of that copy.
    CopyResult finish();

private:
    struct Job;
    unsigned char* buf_;
    size_t size_;
    std::function<bool()> stop_;
    std::function<void(uint64_t read, uint64_t size)> reading_;
    card::PictureSource& source_;
    std::unique_ptr<Job> jobs_[2];
    Job* started_ = nullptr;
    Job* pending_ = nullptr;
    // The next camera file: its path as given to readNext, and once opened ahead, its opening
    // or the error of that opening.
    char next_[PATH_BUFFER] = {};
    char ahead_[PATH_BUFFER] = {};
    platform::File aheadFile_;
    platform::FileId aheadId_{};
    long aheadCode_ = 0;
    uint64_t aheadTicket_ = 0; // the next camera file queued in the reader
    std::unique_ptr<CardReader> reader_;

    Job& freeJob();
    void dropStarted();
    void forgetReader();
    CopyResult startJob(Job& j, const char* src, const char* dst);
    void openAhead();
    int takeAhead(const char* src, Job& j);
};

// Writes dst with "-n" put before the extension of its file name into out (size bytes).
// The stem is cut at a character boundary when the whole would not fit into size bytes or
// the file name would be longer than 255 bytes. False when no byte of the stem could stay.
bool numberedName(char* out, size_t size, const char* dst, unsigned n);

} // namespace transfer
