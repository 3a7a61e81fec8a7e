// Cost of reading the EXIF record of each corpus picture: extraction plus parse from the file,
// the same from memory, and for comparison only copying the bytes the extraction reads.
// bench_exif [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exif/exif.h"

namespace {

using Clock = std::chrono::steady_clock;

// One corpus file, loaded once before the measuring so that the memory figures involve no disk
// access.
struct Picture {
    std::string name;
    std::string path;
    std::string bytes;
    std::size_t head = 0; // bytes up to the end of the APP1 segment, 0 when none is found
};

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A read-only stream buffer over bytes already in memory, so the stream costs no copy.
class MemoryBuffer : public std::streambuf {
public:
    // Only a pointer to the bytes is kept, so the string must outlive the buffer and stay
    // unchanged. setg demands char*, hence the cast; no put area is set, so nothing is written
    // through it.
    explicit MemoryBuffer(const std::string& bytes)
    {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }

protected:
    // The base class refuses every seek, and tellg, which main uses to find head, is itself a seek
    // by 0 from the current position. With 1000 bytes and position 200, +50 from the current
    // position gives 250 and -10 from the end gives 990.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                          : egptr() - eback();
        const off_type target = base + off;
        // A target equal to the size is allowed, as it is the end position. Anything outside fails
        // and leaves the position where it was.
        if (target < 0 || target > egptr() - eback()) {
            return pos_type(off_type(-1));
        }
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// Volatile, so the compiler must carry out each write and cannot drop the measured work as unused.
volatile std::size_t g_sink = 0;

// Mixes the verdict, a number and a string length into the sink, so that the parse has results
// that are used.
void consume(const exif::Info& info, bool ok)
{
    g_sink = g_sink + (ok ? 1 : 0) + info.PixelXDimension + info.DateTimeOriginal.size();
}

// Reads the clock only before and after all rounds, so its own cost is spread over them. The
// result is a mean: 10 ms for 200 rounds is 50000 ns. rounds must not be 0.
template <typename F>
double nanosPerRound(int rounds, F&& f)
{
    const auto begin = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        f();
    }
    const std::chrono::duration<double, std::nano> spent = Clock::now() - begin;
    return spent.count() / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is no number becomes 0 in atoi and is raised to 1, which keeps the division by
    // rounds valid.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::filesystem::path dir = std::filesystem::path(BF_CORPUS_DIR) / "jpeg";
    std::vector<Picture> pictures;
    std::error_code error;
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // program then ends with the message below.
    for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
        if (item.is_regular_file() && item.path().extension() == ".jpg") {
            Picture p{item.path().filename().string(), item.path().string(), readFile(item.path().string())};
            MemoryBuffer buffer(p.bytes);
            std::istream stream(&buffer);
            if (!exif::extract_exif(stream).empty()) {
                // The position after the extraction tells how far it read, and so how much the
                // copy measure has to copy.
                p.head = static_cast<std::size_t>(stream.tellg());
            }
            // The buffer still points into p.bytes, but neither it nor the stream is read after
            // this move.
            pictures.push_back(std::move(p));
        }
    }
    if (pictures.empty()) {
        std::printf("bench_exif: no pictures in %s\n", dir.string().c_str());
        return 0;
    }
    // A directory is listed in no fixed order; sorting makes the tables of two runs comparable.
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.name < b.name; });

    std::printf("%-48s %8s %12s %12s %12s\n", "file (ns per file)", "head", "from file", "from memory",
                "copy head");
    double sumFile = 0, sumMemory = 0, sumCopy = 0;
    for (const Picture& p : pictures) {
        const double fromFile = nanosPerRound(rounds, [&] {
            exif::Info info;
            // The file is opened anew in each round. Its contents were read while listing, so they
            // usually come from the page cache.
            const bool ok = info.parse(exif::extract_exif(p.path));
            consume(info, ok);
        });
        const double fromMemory = nanosPerRound(rounds, [&] {
            // A fresh buffer and stream per round start again at byte 0; their construction is
            // part of the measured time.
            MemoryBuffer buffer(p.bytes);
            std::istream stream(&buffer);
            exif::Info info;
            const bool ok = info.parse(exif::extract_exif(stream));
            consume(info, ok);
        });
        // Only the bytes the extraction reads, copied out of memory into a new string.
        const double copyHead = nanosPerRound(rounds, [&] {
            // Where head is 0, two bytes are copied, so back() has a character to read. Using that
            // last byte keeps the copy from being optimized away.
            std::string copy(p.bytes.data(), std::max<std::size_t>(p.head, 2));
            g_sink = g_sink + static_cast<unsigned char>(copy.back());
        });
        std::printf("%-48.48s %8zu %12.0f %12.0f %12.0f\n", p.name.c_str(), p.head, fromFile, fromMemory,
                    copyHead);
        sumFile += fromFile;
        sumMemory += fromMemory;
        sumCopy += copyHead;
    }
    // At least one picture exists here, so n is not 0. Each file counts the same in the mean,
    // whatever its size.
    const double n = static_cast<double>(pictures.size());
    std::printf("%-48s %8s %12.0f %12.0f %12.0f\n", "mean", "", sumFile / n, sumMemory / n, sumCopy / n);
    std::printf("%zu files, %d rounds each\n", pictures.size(), rounds);
    std::printf("RESULT exif_ns_per_file_from_file %.0f ns\n", sumFile / n);
    std::printf("RESULT exif_ns_per_file_from_memory %.0f ns\n", sumMemory / n);
    std::printf("RESULT exif_ns_reading_head_bytes_only %.0f ns\n", sumCopy / n);
    return 0;
}
