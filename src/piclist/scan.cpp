// The camera drawer scan: one entry for every plain file of the camera drawer.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QImageReader>
#include <QSize>

#include "exif/exif.h"
#include "exif/rawmeta.h"
#include "frame/globals.h"
#include "frame/requester.h"
#include "frame/texts.h"
#include "gui/busypointer.h"
#include "gui/hostpath.h"
#include "gui/myGUI.h"
#include "piclist/piclistmodel.h"
#include "piclist/selectrule.h"
#include "piclist/thumbnail.h"
#include "piclist/thumbnailloader.h"
#include "platform/dirlist.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "prefs/myPrefs.h"

namespace {

constexpr size_t PATH_SIZE = 300;
constexpr size_t DATE_SIZE = 11;
constexpr size_t PSIZE_SIZE = 15;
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

// "%ld x %ld", cut to the size column's 15 bytes.
void formatSize(char* sizebuf, long width, long height)
{
    char full[48];
    char* at = putDecimal(full, full + 20, width);
    std::memcpy(at, " x ", 3);
    at = putDecimal(at + 3, at + 23, height);
    *at = '\0';
    platform::copyBounded(sizebuf, full, PSIZE_SIZE);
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

// The date and size texts from an EXIF date and the pixel dimensions.
void fillTexts(const std::string& dateTimeOriginal, long width, long height, char* datebuf, char* sizebuf)
{
    trace("Datum:  %s\n", dateTimeOriginal.c_str());
    trace("Größe:  %ld x %ld\n", width, height);
    formatSize(sizebuf, width, height);
    platform::copyBounded(datebuf, dateTimeOriginal.c_str(), DATE_SIZE);
    // 2025:12:24 becomes 2025-12-24; a shorter text keeps its end.
    size_t len = std::strlen(datebuf);
    if (len > 4)
        datebuf[4] = '-';
    if (len > 7)
        datebuf[7] = '-';
}

// A RAW, HEIC or AVIF file: date and size through libexiv2 (1), or -1 when it reads no EXIF data.
int readOtherExif(const std::string& hostPath, char* datebuf, char* sizebuf, bool* hasDims)
{
    rawmeta::Picture picture;
    if (!rawmeta::readPicture(hostPath, picture))
        return -1;
    fillTexts(picture.DateTimeOriginal, picture.width, picture.height, datebuf, sizebuf);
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

// The head of each file of a scan, read with one read into a buffer held for the whole scan.
// A block that lies inside the head is parsed where it is; only the rest of a longer one is
// read (pread). Files are opened by name in the listed folder. Nothing here allocates per
// file: the record and the block keep their buffers from one file to the next.
class HeadReader {
public:
    // As readExif, for the file name of the folder hostDrawer, read through file (opened
    // from that folder; -1 when it is not open). The host path is for the readers that take
    // a path (libexiv2 for files that are not JPEG).
    int readExif(platform::File& file, const char* name, const std::string& hostDrawer, char* datebuf,
                 char* sizebuf, bool* hasDims);
    // Where the EXIF thumbnail of the file last read with 1 lies; none for any other result.
    ThumbPlace thumbnail() const { return thumb_; }

private:
    static constexpr size_t HEAD_SIZE = 64 * 1024;

    class FileSource : public exif::Source {
    public:
        explicit FileSource(platform::File& file) : file_(file) {}
        std::size_t readAt(std::uint64_t offset, unsigned char* buf, std::size_t n) override
        {
            const long got = file_.readAt(buf, n, offset);
            return got < 0 ? 0 : static_cast<size_t>(got);
        }

    private:
        platform::File& file_;
    };

    int parseBlock(platform::File& file, size_t headLength, const exif::Location& where);

    std::unique_ptr<unsigned char[]> head_{new (std::nothrow) unsigned char[HEAD_SIZE]};
    std::string block_;
    const exif::Info blank_;
    exif::Info info_;
    ThumbPlace thumb_;
};

// Parses the block that the walk found into info_: in place when it lies inside the head,
// else copied into block_ with the rest read from the file. 1 when it was decoded, -1 when the
// file ends inside it (no block), -2 when it cannot be decoded.
int HeadReader::parseBlock(platform::File& file, size_t headLength, const exif::Location& where)
{
    info_ = blank_; // a fresh record, its buffers kept
    if (where.offset + where.length <= headLength)
        return info_.parse(head_.get() + where.offset, where.length) ? 1 : -2;
    FileSource more(file);
    if (exif::read_exif(head_.get(), headLength, &more, block_) != exif::Location::Found)
        return -1;
    return info_.parse(block_) ? 1 : -2;
}

int HeadReader::readExif(platform::File& file, const char* name, const std::string& hostDrawer, char* datebuf,
                         char* sizebuf, bool* hasDims)
{
    thumb_ = ThumbPlace();
    if (!head_)
        return ::readExif(platform::joinHostPath(hostDrawer, name), datebuf, sizebuf, hasDims);
    if (!file.isOpen())
        return -1;
    const long n = file.readSome(head_.get(), HEAD_SIZE);
    if (n < 0)
        return -1;
    FileSource more(file);
    const exif::Location where = exif::locate_exif(head_.get(), static_cast<size_t>(n), &more);
    if (where.kind == exif::Location::NotJpeg) {
        file.close();
        return readOtherExif(platform::joinHostPath(hostDrawer, name), datebuf, sizebuf, hasDims);
    }
    if (where.kind != exif::Location::Found)
        return -1;
    if (const int parsed = parseBlock(file, static_cast<size_t>(n), where); parsed != 1)
        return parsed;
    thumb_ = thumbPlaceOf(info_, where.offset); // only its place: the pixels are read when shown
    const long width = static_cast<long>(info_.PixelXDimension);
    const long height = static_cast<long>(info_.PixelYDimension);
    fillTexts(info_.DateTimeOriginal, width, height, datebuf, sizebuf);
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

// Completes the listed file's data: opened from the listing's folder when its head is to be
// read (never through a link or into a pipe that took the listed file's place) and looked at
// through the open file, else looked at by its name. False with IoErr set when it cannot be
// looked at; opened is left closed when the file could not be opened.
bool openListed(const platform::DirContext& dir, platform::ExamineData& file, bool readHead,
                platform::File& opened)
{
    if (readHead && opened.openAt(dir.fd(), file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK) &&
        !file.examined && !platform::DirContext::examineOpen(opened, file))
        opened = platform::File();
    return file.examined || dir.examine(file);
}

// The plain files of a listing in name order (Stricmp), equal names in listing order: the
// order of a stable sort of the listing. The names lie one after the other in one buffer, and
// the sort moves small keys that hold each name's first 16 bytes folded to lower case, so that
// most comparisons do not go to the names. Sorted, the names are laid out again in their order:
// the walk in name order then reads keys and names in a row, as the listing read them. Nothing
// is allocated per name: the buffers grow by doubling.
class NameOrder {
public:
    // Takes a listed name. False when the names no longer fit the buffer's offsets; memory
    // that runs out ends the whole scan (ScanCamDrawer).
    bool add(const std::string& name);
    // Puts the names taken so far in name order.
    void sort();
    size_t size() const { return keys_.size(); }
    // The name at position i of the order (after sort), and its length.
    const char* name(size_t i) const { return names_.data() + keys_[i].at; }
    size_t length(size_t i) const { return keys_[i].length; }

private:
    struct Key {
        uint64_t head[2] = {}; // the first 16 bytes, compared as numbers compare the bytes
        uint32_t at = 0;       // where the name starts in names_; ascends in listing order
        uint32_t length = 0;
    };
    void layOutInOrder();

    std::vector<char> names_; // each name with its terminator
    std::vector<Key> keys_;
};

bool NameOrder::add(const std::string& name)
{
    const size_t at = names_.size();
    if (at > UINT32_MAX || name.size() >= UINT32_MAX - at)
        return false;
    Key key;
    key.at = static_cast<uint32_t>(at);
    key.length = static_cast<uint32_t>(name.size());
    for (size_t n = 0; n < 16 && n < name.size(); ++n)
        key.head[n / 8] |= uint64_t(static_cast<unsigned char>(platform::asciiLower(name[n])))
                           << (56 - 8 * (n % 8));
    names_.insert(names_.end(), name.c_str(), name.c_str() + name.size() + 1);
    keys_.push_back(key);
    return true;
}

void NameOrder::sort()
{
    const char* names = names_.data();
    std::sort(keys_.begin(), keys_.end(), [names](const Key& a, const Key& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        // The same first 16 bytes: both names end within them (no 16th byte), or both go on.
        if ((a.head[1] & 0xFF) != 0)
            if (const int byRest = Stricmp(names + a.at + 16, names + b.at + 16); byRest != 0)
                return byRest < 0;
        return a.at < b.at;
    });
    layOutInOrder();
}

// Without memory for the second buffer the names stay where they are, in the same order.
void NameOrder::layOutInOrder()
{
    std::vector<char> ordered;
    try {
        ordered.resize(names_.size());
    } catch (const std::bad_alloc&) {
        return;
    }
    uint32_t to = 0;
    for (Key& key : keys_) {
        std::memcpy(ordered.data() + to, names_.data() + key.at, key.length + 1);
        key.at = to;
        to += key.length + 1;
    }
    names_.swap(ordered);
}

void showFault(const TextEntry& text, long code)
{
    DisplayRequester(2, tx(text), tx(STR_TX_Ok), code, FaultStr(code));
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
    if (!platform::toHostPath(path, host))
        return -1; // as for a file that cannot be opened
    return readExif(host, datebuf, sizebuf, nullptr);
}

void myGUI::holeBildgroesseUeberDatatype(const char* path, char* sizebuf)
{
    std::string host;
    if (platform::toHostPath(path, host))
        headerSize(host, sizebuf);
}

bool myGUI::ScanCamDrawer()
{
    BusyPointer busy(*this);
    DetachedList detached(listModel);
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

bool myGUI::readCamDrawer()
{
    platform::DateStamp today = platform::DateStampNow();

    // Files are named through the camera-path field; the listing follows the preferences.
    std::string drawerText = getCamDrawer();
    char drawer[PATH_SIZE];
    if (!platform::copyBounded(drawer, drawerText.c_str(), sizeof drawer)) {
        showFault(STR_TX_ErrScaningA, platform::ERROR_LINE_TOO_LONG);
        return false;
    }

    platform::DirContext dir;
    if (!dir.open(gb_Prefs.getCampath())) {
        showFault(STR_TX_ErrScaningA, platform::IoErr());
        return false;
    }
    // Resolved once: the files are read through the host path of the drawer.
    std::string hostDrawer;
    if (!platform::toHostPath(drawer, hostDrawer)) {
        showFault(STR_TX_ErrScaningA, platform::IoErr());
        return false;
    }
    if (thumbLoader_)
        thumbLoader_->reset(QString::fromStdString(hostDrawer));

    // The whole listing first, then the files in name order: each entry then goes to the end
    // of the list, whatever order the drawer lists its files in.
    // The listing gives the names and types; each file's size and date come with its
    // opening, so that its name is looked up once.
    NameOrder byName;
    platform::ExamineData file;
    for (long listed = 1; dir.nextListed(file); ++listed) {
        if ((file.type & 0xFF) == platform::ST_FILE && !byName.add(file.name)) {
            platform::SetIoErr(platform::ERROR_NO_FREE_STORE);
            break;
        }
        if (listed % REPAINT_EVERY == 0 && repaintDue())
            repaintNow();
    }
    long code = platform::IoErr();
    byName.sort();
    bilderListe.reserve(bilderListe.size() + byName.size());

    NoExifRequester noExif;
    HeadReader heads;
    DayTexts days(*this, today);
    long count = 0;
    for (size_t at = 0; at < byName.size(); ++at) {
        // One record for every file: its name keeps its buffer from one file to the next.
        file.name.assign(byName.name(at), byName.length(at));
        file.type = platform::ST_FILE;
        file.examined = false;
        const char* name = file.name.c_str();

        char path[PATH_SIZE];
        std::strcpy(path, drawer);
        bool pathFits = platform::AddPart(path, name, sizeof path);

        platform::File opened;
        if (!openListed(dir, file, pathFits, opened)) {
            if (platform::IoErr() == platform::ERROR_OBJECT_NOT_FOUND)
                continue;             // removed since the listing was read
            code = platform::IoErr(); // the listing stops here
            break;
        }
        if ((file.type & 0xFF) != platform::ST_FILE)
            continue; // no longer a plain file

        char date[DATE_WORD_SIZE] = "";
        char psize[PSIZE_SIZE] = "";
        ThumbPlace thumb;
        if (!pathFits) {
            // The full path would be cut: list the file, but read nothing through a wrong path.
            noExif.report(name);
        } else {
            bool hasDims = false;
            const int exifRead = heads.readExif(opened, name, hostDrawer, date, psize, &hasDims);
            thumb = heads.thumbnail();
            if (exifRead <= 0) {
                noExif.report(path);
                headerSize(platform::joinHostPath(hostDrawer, name), psize);
            } else if (!hasDims) {
                // An EXIF block without pixel dimensions: the header knows the size.
                psize[0] = '\0';
                headerSize(platform::joinHostPath(hostDrawer, name), psize);
            }
        }

        char fsize[FSIZE_SIZE];
        *putDecimal(fsize, fsize + sizeof fsize - 1, static_cast<long long>(file.fileSize)) = '\0';

        // The date column shows the file's date, never the EXIF date.
        char datedrawer[DATE_SIZE];
        days.of(file.date, date, datedrawer);

        if (PicEntry* made = CreateEntry(date, name, psize, fsize, datedrawer))
            made->thumb = thumb;

        if (++count % REPAINT_EVERY == 0) {
            char countText[24];
            std::snprintf(countText, sizeof countText, "%ld", count);
            followGauge(count, 0, countText);
        }
    }

    // The last count is seen before the list is shown; the emptied gauge is painted with
    // the list.
    paintGauge();
    stageGauge(0, 0, "");
    if (code == platform::ERROR_NO_MORE_ENTRIES)
        return true;
    showFault(STR_TX_ErrScaningE, code);
    return false;
}
