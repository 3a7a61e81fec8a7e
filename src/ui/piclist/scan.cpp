// The camera drawer scan. The whole card: one entry for every picture and video of each
// picture folder of the card, with the sidecars that go with it. The camera path's own folder
// alone: one entry for every plain file of the camera drawer.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QImageReader>
#include <QSize>

#include "core/card/picturesource.h"
#include "exif/exif.h"
#include "exif/rawmeta.h"
#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/busypointer.h"
#include "ui/window/hostpath.h"
#include "ui/window/myGUI.h"
#include "core/piclist/cardfolders.h"
#include "core/piclist/filekind.h"
#include "ui/piclist/piclistmodel.h"
#include "core/piclist/scanheads.h"
#include "core/piclist/selectrule.h"
#include "thumbs/thumbnail.h"
#include "thumbs/thumbnailloader.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/prefs/myPrefs.h"

namespace {

using scanheads::DATE_SIZE;
using scanheads::fillTexts;
using scanheads::formatSize;
using scanheads::HeadPool;
using scanheads::HeadResult;
using scanheads::NameOrder;
using scanheads::PATH_SIZE;
using scanheads::PSIZE_SIZE;
using scanheads::SerialHeads;

constexpr size_t FSIZE_SIZE = 21;  // a 64-bit size in decimal
constexpr long REPAINT_EVERY = 50; // files between two updates of the gauge

char datum[DATE_SIZE];

// While the scan fills the list the view must not read it. The camera watch detaches the
// list before it scans; this covers any other caller.
class DetachedList {
public:
    explicit DetachedList(PicListModel* model) : model_(model && model->isAttached() ? model : nullptr)
    {
        if (model_)
            model_->detach();
    }
    ~DetachedList()
    {
        if (model_)
            model_->attach();
    }
    DetachedList(const DetachedList&) = delete;
    DetachedList& operator=(const DetachedList&) = delete;

private:
    PicListModel* model_;
};

// A number in decimal at out, no terminator; the end of what was written. out has room for
// any long long.
char* putDecimal(char* out, char* end, long long value)
{
    return std::to_chars(out, end, value).ptr;
}

// The date texts of a file, made once per day: files of one day follow each other in the
// list, so most files take the texts of the one before.
class DayTexts {
public:
    explicit DayTexts(myGUI& gui, const platform::DateStamp& today) : gui_(gui), today_(today.ds_Days)
    {
        cutDateWord(tx(STR_TX_Date_Today), todayWord_);
        cutDateWord(tx(STR_TX_Date_Yesterday), yesterdayWord_);
    }
    // The date column's text (the file's date, or the word for today or yesterday) and the
    // date drawer's (always the date) of a file of that date.
    void of(const platform::DateStamp& date, char (&shown)[DATE_WORD_SIZE], char (&drawer)[DATE_SIZE])
    {
        if (!known_ || date.ds_Days != days_) {
            known_ = true;
            days_ = date.ds_Days;
            platform::copyBounded(drawer_, gui_.GetDateStr(&date), sizeof drawer_);
            const char* word = days_ == today_ ? todayWord_ : days_ == today_ - 1 ? yesterdayWord_ : drawer_;
            platform::copyBounded(shown_, word, sizeof shown_);
        }
        std::memcpy(shown, shown_, sizeof shown);
        std::memcpy(drawer, drawer_, sizeof drawer);
    }

private:
    myGUI& gui_;
    const long today_;
    char todayWord_[DATE_WORD_SIZE];
    char yesterdayWord_[DATE_WORD_SIZE];
    bool known_ = false;
    long days_ = 0;
    char shown_[DATE_WORD_SIZE] = "";
    char drawer_[DATE_SIZE] = "";
};

// A RAW, HEIC or AVIF file: date and size through libexiv2 (1), or -1 when it reads no EXIF data
// (a size read from the picture itself all the same).
int readOtherExif(const std::string& hostPath, char* datebuf, char* sizebuf, bool* hasDims)
{
    rawmeta::Picture picture;
    if (!rawmeta::readPicture(hostPath, picture))
        return -1;
    fillTexts(picture.DateTimeOriginal, picture.width, picture.height, datebuf, sizebuf);
    if (!picture.exif)
        return -1;
    if (hasDims)
        *hasDims = picture.width != 0 && picture.height != 0;
    return 1;
}

// EXIF date and size of the file at hostPath (1, -1 without EXIF block, -2 when it cannot be
// decoded). hasDims tells whether the block gave both pixel dimensions. JPEG files are read by
// our own reader, from their head; only a file that is not JPEG goes to libexiv2.
int readExif(const std::string& hostPath, char* datebuf, char* sizebuf, bool* hasDims)
{
    std::string block;
    const exif::Location::Kind kind = exif::extract_exif(hostPath, block);
    if (kind == exif::Location::NotJpeg)
        return readOtherExif(hostPath, datebuf, sizebuf, hasDims);
    if (kind != exif::Location::Found)
        return -1;
    exif::Info info;
    if (!info.parse(block))
        return -2;
    long width = static_cast<long>(info.PixelXDimension);
    long height = static_cast<long>(info.PixelYDimension);
    fillTexts(info.DateTimeOriginal, width, height, datebuf, sizebuf);
    if (hasDims)
        *hasDims = width != 0 && height != 0;
    return 1;
}

// The size from the picture's header, without decoding it. False when no image reader
// knows the file.
bool headerSize(const std::string& hostPath, char* sizebuf)
{
    platform::File opened;
    QImageReader reader(qtFilePath(hostPath, opened));
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    formatSize(sizebuf, size.width(), size.height());
    return true;
}

// The size of a file without EXIF pixel dimensions: a JPEG's from its frame header as its head
// reader found it; else from the picture's header by an image reader, which opens the file
// again (a JPEG whose walk to the frame header met something unusual, another format).
void frameOrHeaderSize(const HeadResult& head, const std::string& hostPath, char* sizebuf)
{
    if (head.frameWidth != 0 && head.frameHeight != 0)
        formatSize(sizebuf, head.frameWidth, head.frameHeight);
    else
        headerSize(hostPath, sizebuf);
}

// The requester for a file whose EXIF data cannot be read. Its second button (the rightmost,
// number 0) stops these requesters for the rest of the scan; the files are listed all the same.
class NoExifRequester {
public:
    void report(const char* path)
    {
        if (quiet_)
            return;
        quiet_ = DisplayRequester(2, tx(STR_TX_ErrReadExif), tx(STR_TX_OkNoMoreMessages), path) == 0;
    }

private:
    bool quiet_ = false;
};

void showFault(const TextEntry& text, long code)
{
    DisplayRequester(2, tx(text), tx(STR_TX_Ok), code, FaultStr(code));
}

// What the head of each file gave becomes its entry, on the scan's own thread and in name
// order: with the requesters, the readers that need the toolkit or load a module, the date
// texts and the gauge.
class EntryMaker {
public:
    // byKind: the whole card's scan, which tells pictures, videos and sidecars apart; else
    // every plain file is listed and read alike, as the scan of one folder always did.
    EntryMaker(myGUI& gui, const platform::DateStamp& today, bool byKind)
        : gui_(gui), byKind_(byKind), days_(gui, today)
    {
    }
    // The folder whose files come next: its program path, its host path, its number in the
    // list's folder table and what the name column shows before its files' names.
    void inFolder(const char* drawer, const std::string& hostDrawer, std::uint16_t folder,
                  const std::string& shown)
    {
        drawer_ = drawer;
        hostDrawer_ = &hostDrawer;
        folder_ = folder;
        shown_ = &shown;
    }
    // Lists the file name as head says; false when the listing stops at it (code). failure
    // is the exception a Failed head stands for.
    bool take(const char* name, const HeadResult& head, const std::exception_ptr& failure);
    long code() const { return code_; }

private:
    myGUI& gui_;
    const bool byKind_;
    const char* drawer_ = "";
    const std::string* hostDrawer_ = nullptr;
    std::uint16_t folder_ = 0;
    const std::string* shown_ = nullptr;
    std::string listed_; // the name column's text of a file of another folder
    NoExifRequester noExif_;
    DayTexts days_;
    long count_ = 0;
    long code_ = 0;
};

bool EntryMaker::take(const char* name, const HeadResult& head, const std::exception_ptr& failure)
{
    switch (head.outcome) {
    case HeadResult::Gone:     // removed since the listing was read
    case HeadResult::NotPlain: // no longer a plain file
        return true;
    case HeadResult::Stops:
        code_ = head.error;
        return false;
    case HeadResult::OutOfMemory:
        throw std::bad_alloc(); // as if it had run out here (ScanCamDrawer)
    case HeadResult::Failed:
        std::rethrow_exception(failure);
    case HeadResult::Looked:
        break;
    }
    char date[DATE_WORD_SIZE] = "";
    char psize[PSIZE_SIZE] = "";
    const std::string& hostDrawer = *hostDrawer_;
    // A video has no EXIF block by nature, and no picture header a picture reader knows.
    const bool video = byKind_ && kindOfName(name) == FileKind::Video;
    if (video) {
    } else if (head.head == HeadResult::NotRead) {
        // The full path would be cut: list the file, but read nothing through a wrong path.
        noExif_.report(name);
    } else {
        bool hasDims = head.hasDims;
        int exifRead = head.head;
        if (exifRead == HeadResult::Found)
            std::memcpy(psize, head.psize, sizeof psize);
        else if (exifRead == HeadResult::OtherFormat)
            exifRead = readOtherExif(platform::joinHostPath(hostDrawer, name), date, psize, &hasDims);
        else if (exifRead == HeadResult::NoBuffer)
            exifRead = readExif(platform::joinHostPath(hostDrawer, name), date, psize, &hasDims);
        if (exifRead <= 0) {
            // The size first: whatever the file gives is read before the user is asked.
            frameOrHeaderSize(head, platform::joinHostPath(hostDrawer, name), psize);
            char path[PATH_SIZE];
            scanheads::pathOf(path, drawer_, name); // it fits: the head was read
            noExif_.report(path);
        } else if (!hasDims) {
            // An EXIF block without pixel dimensions: the header knows the size.
            psize[0] = '\0';
            frameOrHeaderSize(head, platform::joinHostPath(hostDrawer, name), psize);
        }
    }

    char fsize[FSIZE_SIZE];
    *putDecimal(fsize, fsize + sizeof fsize - 1, static_cast<long long>(head.fileSize)) = '\0';

    // The date column shows the file's date, never the EXIF date.
    char datedrawer[DATE_SIZE];
    days_.of(head.date, date, datedrawer);

    // A file of another folder than the camera path's shows that folder before its name.
    const char* listed = name;
    if (shown_ && !shown_->empty()) {
        listed_.assign(*shown_);
        listed_.append(name);
        listed = listed_.c_str();
    }
    if (PicEntry* made = gui_.CreateEntry(date, listed, psize, fsize, datedrawer, folder_,
                                          static_cast<std::uint16_t>(listed == name ? 0 : shown_->size()))) {
        made->thumb = head.thumb;
        made->mtimeSec = head.mtimeSec;
    }

    if (++count_ % REPAINT_EVERY == 0) {
        char countText[24];
        std::snprintf(countText, sizeof countText, "%ld", count_);
        gui_.followGauge(count_, 0, countText);
    }
    return true;
}

// Reads the head of each file in name order and lists it. False when the listing stopped.
bool listInOrder(SerialHeads& heads, const NameOrder& names, EntryMaker& entries)
{
    for (size_t at = 0; at < names.size(); ++at) {
        const HeadResult& head = heads.result(at);
        if (!entries.take(names.name(at), head,
                          head.outcome == HeadResult::Failed ? heads.failure() : std::exception_ptr()))
            return false;
    }
    return true;
}

// Lets the window paint while the scan waits: at once the first time (the window may just have
// been shown), then as the gauge's rule allows, a count waiting for its paint with it.
void letWindowPaint(myGUI& gui, bool first)
{
    if (!first && !gui.repaintDue())
        return;
    gui.paintGauge();
    if (first || gui.repaintDue())
        gui.repaintNow();
}

// What the scan holds open on the camera card: the listed folder, and the files that the
// reading threads, or the scan itself, have open while they read heads. Before the scan waits
// for the user (any requester) the heads of every file are read and all of it is closed, so
// that the card can be unmounted while the user is asked. Afterwards nothing more is read
// through the folder: the entries come from the heads read, and a file that needs another
// reader (not a JPEG, no EXIF data) is opened by its path and closed again.
class CardHold {
public:
    CardHold(myGUI& gui, card::Folder& dir) : gui_(gui), dir_(dir) {}
    CardHold(const CardHold&) = delete;
    CardHold& operator=(const CardHold&) = delete;

    // The heads are read by these (one of them).
    void readBy(SerialHeads* serial, HeadPool* pool)
    {
        serial_ = serial;
        pool_ = pool;
    }
    // Every head read, the threads ended and the folder closed.
    void letGo()
    {
        if (released_)
            return;
        released_ = true;
        if (pool_) {
            constexpr std::chrono::milliseconds WAIT_SLICE{10};
            while (!pool_->waitForAll(WAIT_SLICE))
                letWindowPaint(gui_, false);
            pool_->join();
        }
        if (serial_)
            for (long read = 1; serial_->readNext(); ++read)
                if (read % REPAINT_EVERY == 0 && gui_.repaintDue())
                    gui_.repaintNow();
        dir_.close();
    }
    // The folder closed without reading more: the listing is over.
    void close()
    {
        released_ = true;
        serial_ = nullptr;
        pool_ = nullptr;
        dir_.close();
    }

private:
    myGUI& gui_;
    card::Folder& dir_;
    SerialHeads* serial_ = nullptr;
    HeadPool* pool_ = nullptr;
    bool released_ = false;
    BeforeRequester beforeRequester_{[this] { letGo(); }};
};

// Lists the heads that the pool's threads read, in name order as they come. False when the
// listing stopped.
bool listFromPool(myGUI& gui, HeadPool& pool, const NameOrder& names, EntryMaker& entries, bool firstPaint)
{
    constexpr std::chrono::milliseconds WAIT_SLICE{10};
    // The threads have just begun: a window that was just opened paints now, while they read,
    // not after the last file (a paint of the whole window, as long as reading a thousand
    // heads).
    letWindowPaint(gui, firstPaint);
    for (size_t at = 0; at < names.size(); ++at) {
        while (!pool.waitFor(at, WAIT_SLICE))
            letWindowPaint(gui, false);
        const HeadResult& head = pool.result(at);
        if (!entries.take(names.name(at), head,
                          head.outcome == HeadResult::Failed ? pool.failure() : std::exception_ptr()))
            return false;
    }
    return true;
}

} // namespace

const char* myGUI::GetDateStr(const platform::DateStamp* ds)
{
    datum[0] = '\0';
    if (!ds)
        return datum;
    int year = 0, month = 0, day = 0;
    platform::dateOfStamp(*ds, year, month, day);
    std::snprintf(datum, sizeof datum, "%04d-%02d-%02d", year, month, day);
    return datum;
}

int myGUI::getBildDatum(const char* path, char* datebuf, char* sizebuf)
{
    std::string host;
    if (!cameraSource().hostPath(path, host))
        return -1; // as for a file that cannot be opened
    return readExif(host, datebuf, sizebuf, nullptr);
}

void myGUI::holeBildgroesseUeberDatatype(const char* path, char* sizebuf)
{
    std::string host;
    if (cameraSource().hostPath(path, host))
        headerSize(host, sizebuf);
}

bool myGUI::ScanCamDrawer()
{
    BusyPointer busy(*this);
    DetachedList detached(listModel.get());
    // Memory that runs out while the drawer is read ends the scan like a listing error: the
    // message, and the entries made so far stay.
    try {
        return readCamDrawer();
    } catch (const std::bad_alloc&) {
        stageGauge(0, 0, "");
        showFault(STR_TX_ErrScaningE, platform::ERROR_NO_FREE_STORE);
        return false;
    }
}

namespace {

// ASCII letters folded, as names compare.
std::string folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = platform::asciiLower(c);
    return out;
}

// The sidecars of one folder go with the first entry listed from it whose stem (or whole name,
// for "IMG_0001.CR2.xmp") is theirs. The folder's entries are found by name through one table
// made for the folder, so that a card of thousands of pictures with their sidecars is not
// walked once per sidecar.
void attachSidecars(BilderListe& list, size_t firstOfFolder, const std::vector<std::string>& sidecars)
{
    if (sidecars.empty())
        return;
    std::unordered_map<std::string, std::vector<size_t>> byStem;
    for (size_t i = firstOfFolder; i < list.size(); ++i) {
        const NameParts parts = splitName(list.at(i)->fileName());
        byStem[folded(parts.stem)].push_back(i);
        if (parts.component.size() != parts.stem.size())
            byStem[folded(parts.component)].push_back(i);
    }
    for (const std::string& sidecar : sidecars) {
        const auto found = byStem.find(folded(splitName(sidecar.c_str()).stem));
        if (found == byStem.end())
            continue;
        size_t first = list.size();
        for (size_t i : found->second) {
            if (i < first && isSidecarOf(sidecar.c_str(), list.at(i)->fileName()))
                first = i;
        }
        if (first == list.size())
            continue;
        PicEntry* entry = list.at(first);
        entry->sidecars.push_back({sidecar});
        trace("    %s gehört zu <%s>\n", sidecar.c_str(), entry->column(COL_NAME));
    }
}

} // namespace

// Reads one folder of the card into the list. False when the scan stops (its requester shown).
struct myGUI::ScanState {
    EntryMaker entries;
    bool firstPaint = true; // the window has not yet been painted while threads read
    // The camera path's own folder as the search for the card's folders listed it (none kept:
    // an empty path).
    FolderListing cameraListing;
};

bool myGUI::readCardFolder(const CardFolder& folder, std::uint16_t number, bool mustExist, ScanState& state)
{
    EntryMaker& entries = state.entries;
    char drawer[PATH_SIZE];
    if (!platform::copyBounded(drawer, folder.path.c_str(), sizeof drawer)) {
        showFault(STR_TX_ErrScaningA, platform::ERROR_LINE_TOO_LONG);
        return false;
    }
    // The camera path's own folder is listed as the settings name it, its files through the
    // camera-path field.
    const std::unique_ptr<card::Folder> dir =
        cameraSource().openFolder(folder.camera ? gb_Prefs.getCampath() : drawer);
    if (!dir) {
        if (!mustExist && (!folder.camera || platform::IoErr() == platform::ERROR_OBJECT_NOT_FOUND))
            return true; // another folder of the card, or a camera folder emptied and gone
        showFault(STR_TX_ErrScaningA, platform::IoErr());
        return false;
    }
    CardHold card(*this, *dir); // let go of before every requester
    // Resolved once: the files are read through the host path of the drawer.
    std::string hostDrawer;
    if (!cameraSource().hostPath(drawer, hostDrawer)) {
        showFault(STR_TX_ErrScaningA, platform::IoErr());
        return false;
    }
    if (thumbLoader_)
        thumbLoader_->addFolder(number, QString::fromStdString(hostDrawer));

    // The whole listing first, then the files in name order: each entry then goes to the end
    // of the list, whatever order the drawer lists its files in.
    // The listing gives the names and types; each file's size and date come with its
    // opening, so that its name is looked up once. Pictures and videos become entries;
    // sidecars go with them; other files are not listed.
    NameOrder byName;
    std::vector<std::string> sidecars;
    platform::ExamineData file;
    const bool byKind = wholeCard();
    // The camera path's own folder is not listed again when the search for the card's folders
    // listed it just now, through the same path as the settings name it.
    const char* campath = gb_Prefs.getCampath();
    const std::string_view settingsPath(campath, strnlen(campath, sizeof(PrefsData::campath)));
    FolderListing* known = folder.camera && !state.cameraListing.path.empty() &&
                                   state.cameraListing.path == folder.path && getCamDrawer() == settingsPath
                               ? &state.cameraListing
                               : nullptr;
    size_t knownAt = 0;
    const auto nextFile = [&] {
        if (!known)
            return dir->next(file);
        if (knownAt == known->entries.size()) {
            platform::SetIoErr(known->endCode);
            return false;
        }
        file = std::move(known->entries[knownAt++]);
        return true;
    };
    for (long listed = 1; nextFile(); ++listed) {
        if ((file.type & 0xFF) == platform::ST_FILE) {
            const FileKind kind = byKind ? kindOfName(file.name.c_str()) : FileKind::Picture;
            if ((kind == FileKind::Picture || kind == FileKind::Video) && !byName.add(file.name)) {
                platform::SetIoErr(platform::ERROR_NO_FREE_STORE);
                break;
            }
            if (kind == FileKind::Sidecar || kind == FileKind::Sound)
                sidecars.push_back(file.name);
        }
        if (listed % REPAINT_EVERY == 0 && repaintDue())
            repaintNow();
    }
    long code = platform::IoErr();
    byName.sort();
    const size_t firstOfFolder = bilderListe.size();
    bilderListe.reserve(bilderListe.size() + byName.size());

    // A large drawer has its heads read by a few threads while this one lists what they read
    // and lets the window paint. Trace lines come in file order only from one thread.
    entries.inFolder(drawer, hostDrawer, number, folder.shown);
    std::optional<HeadPool> pool;
    std::optional<SerialHeads> serial;
    if (const size_t threads = gb_Debug ? 0 : scanheads::threadsFor(byName.size()); threads > 0) {
        pool.emplace(*dir, drawer, byName, threads);
        if (pool->started() == 0)
            pool.reset(); // no thread could be started: read them here
    }
    if (!pool)
        serial.emplace(*dir, drawer, byName);
    scanheads::setThreadsOfLastScan(pool ? pool->started() : 0);
    card.readBy(serial ? &*serial : nullptr, pool ? &*pool : nullptr);
    const bool listed = pool ? listFromPool(*this, *pool, byName, entries, state.firstPaint)
                             : listInOrder(*serial, byName, entries);
    // The window's first paint during the reading is the scan's, not each folder's: later
    // folders paint as the gauge's rule allows.
    if (pool)
        state.firstPaint = false;
    card.close();
    pool.reset();
    if (!listed)
        code = entries.code(); // the listing stops at that file
    attachSidecars(bilderListe, firstOfFolder, sidecars);
    if (code == platform::ERROR_NO_MORE_ENTRIES)
        return true;
    paintGauge();
    stageGauge(0, 0, "");
    showFault(STR_TX_ErrScaningE, code);
    return false;
}

bool myGUI::readCamDrawer()
{
    platform::DateStamp today = platform::DateStampNow();

    // Files are named through the camera-path field; the listing follows the preferences.
    std::string drawerText = getCamDrawer();
    if (drawerText.size() >= PATH_SIZE) {
        showFault(STR_TX_ErrScaningA, platform::ERROR_LINE_TOO_LONG);
        return false;
    }
    // The whole card: the camera path's folder and every other picture folder of its volume.
    ScanState state{EntryMaker(*this, today, wholeCard())};
    const std::vector<CardFolder> folders =
        wholeCard() ? cardFolders(drawerText.c_str(), cameraSource(), &state.cameraListing)
                    : std::vector<CardFolder>{{drawerText, "", true}};
    if (thumbLoader_)
        thumbLoader_->reset(QString());
    for (const CardFolder& folder : folders) {
        const long number = bilderListe.addFolder(folder);
        if (number < 0)
            break;
        if (!readCardFolder(folder, static_cast<std::uint16_t>(number), folders.size() == 1, state))
            return false;
    }
    // The last count is seen before the list is shown; the emptied gauge is painted with
    // the list.
    paintGauge();
    stageGauge(0, 0, "");
    return true;
}
