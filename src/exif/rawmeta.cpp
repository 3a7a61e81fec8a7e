// The RAW reader as the program sees it: the module that links libexiv2 is loaded on the first
// file that needs it, from beside the program or from the installed module folder, and kept for
// the rest of the run. Without a usable module every such file counts as unreadable.
#include "exif/rawmeta.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "exif/rawmodule.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace rawmeta {

namespace {

// The loaded module and its table, or why there is none.
struct Loaded {
    platform::Module module;
    const bf_rawmeta_table* table = nullptr;
    std::string problem;
};

struct LoaderState {
    bool tried = false;
    std::string chosenPath; // set by tests: exactly this file, no search
    Loaded loaded;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

std::atomic<long> previewCount{0};

// Every call into the module and the loader's state, one at a time.
std::mutex& moduleMutex()
{
    static std::mutex m;
    return m;
}

// Where the module may stand, in the order looked at: beside the program (the build folder),
// in the installed module folder relative to the program, in the configured one. Never a
// folder from the environment or the current folder.
std::vector<std::string> moduleCandidates()
{
    std::vector<std::string> paths;
    const std::string& prog = platform::programDir();
    if (!prog.empty() && prog.front() == '/') {
        paths.push_back(platform::joinHostPath(prog, BF_RAWMETA_MODULE_FILE));
#ifdef BILDFUCHS_MODULE_RELDIR
        paths.push_back(platform::joinHostPath(platform::joinHostPath(prog, BILDFUCHS_MODULE_RELDIR),
                                               BF_RAWMETA_MODULE_FILE));
#endif
    }
#ifdef BILDFUCHS_MODULEDIR
    paths.push_back(platform::joinHostPath(BILDFUCHS_MODULEDIR, BF_RAWMETA_MODULE_FILE));
#endif
    return paths;
}

std::string findModule()
{
    for (const std::string& path : moduleCandidates())
        if (platform::isRegularFile(path))
            return path;
    return {};
}

Loaded load(const std::string& path)
{
    Loaded l;
    if (path.empty()) {
        l.problem = "module " BF_RAWMETA_MODULE_FILE " not found";
        return l;
    }
    if (!l.module.open(path)) {
        l.problem = l.module.error();
        return l;
    }
    auto entry = reinterpret_cast<bf_rawmeta_entry_fn>(l.module.symbol(BF_RAWMETA_ENTRY));
    if (!entry) {
        l.problem = l.module.error();
        return l;
    }
    const bf_rawmeta_table* table = entry();
    if (!table || table->version != BF_RAWMETA_VERSION || table->tableSize < sizeof(bf_rawmeta_table) ||
        !table->readPicture) {
        l.problem = path + ": not a RAW reader module of this version";
        return l;
    }
    l.table = table;
    return l;
}

const bf_rawmeta_table* table()
{
    LoaderState& s = state();
    if (!s.tried) {
        s.tried = true;
        s.loaded = load(s.chosenPath.empty() ? findModule() : s.chosenPath);
    }
    return s.loaded.table;
}

} // namespace

bool readPicture(const std::string& hostPath, Picture& out) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(moduleMutex());
        const bf_rawmeta_table* t = table();
        if (!t)
            return false;
        bf_raw_picture picture{};
        if (t->readPicture(hostPath.c_str(), &picture) != 1)
            return false;
        picture.date[sizeof picture.date - 1] = '\0';
        Picture read;
        read.DateTimeOriginal = picture.date;
        read.width = picture.width;
        read.height = picture.height;
        read.exif = picture.exif != 0;
        out = std::move(read);
        return true;
    } catch (...) {
        return false; // no memory for the path or the date
    }
}

long previewCalls()
{
    return previewCount.load();
}

bool readPreview(const std::string& hostPath, std::uint32_t minEdge, Preview& out) noexcept
{
    ++previewCount;
    try {
        std::lock_guard<std::mutex> lock(moduleMutex());
        const bf_rawmeta_table* t = table();
        constexpr std::size_t needed = offsetof(bf_rawmeta_table, freePreview) + sizeof t->freePreview;
        if (!t || t->tableSize < needed || !t->readPreview || !t->freePreview)
            return false;
        bf_raw_preview preview{};
        if (t->readPreview(hostPath.c_str(), minEdge, &preview) != 1)
            return false;
        struct Freed {
            const bf_rawmeta_table* t;
            bf_raw_preview* p;
            ~Freed() { t->freePreview(p); }
        } freed{t, &preview};
        if (!preview.bytes || preview.size == 0 || preview.size > BF_PREVIEW_MAX_BYTES)
            return false;
        Preview read;
        read.rgb = preview.format == BF_PREVIEW_RGB;
        if (!read.rgb && preview.format != BF_PREVIEW_ENCODED)
            return false;
        if (read.rgb && (preview.width == 0 || preview.height == 0 || preview.stride / 3 < preview.width ||
                         preview.size / preview.stride < preview.height))
            return false;
        read.bytes.assign(preview.bytes, preview.bytes + preview.size);
        read.width = preview.width;
        read.height = preview.height;
        read.stride = preview.stride;
        read.orientation = preview.orientation <= 8 ? static_cast<int>(preview.orientation) : 0;
        out = std::move(read);
        return true;
    } catch (...) {
        return false; // no memory for the preview
    }
}

bool moduleLoaded()
{
    std::lock_guard<std::mutex> lock(moduleMutex());
    return table() != nullptr;
}

const std::string& moduleProblem()
{
    std::lock_guard<std::mutex> lock(moduleMutex());
    table();
    return state().loaded.problem;
}

void useModule(const std::string& hostPath)
{
    std::lock_guard<std::mutex> lock(moduleMutex());
    LoaderState& s = state();
    s.loaded = Loaded();
    s.tried = false;
    s.chosenPath = hostPath;
}

} // namespace rawmeta
