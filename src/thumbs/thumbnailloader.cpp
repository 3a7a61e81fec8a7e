// The thumbnail worker and cache of the picture list.
#include "thumbs/thumbnailloader.h"

#include <algorithm>

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include "core/piclist/filekind.h"
#include "thumbs/thumbnail.h"

// The worker starts with the first thumbnail asked for and the icons are painted when a row
// first shows one: a program that waits as an icon needs neither.
ThumbnailLoader::ThumbnailLoader(int capacity, QObject* parent)
    : QObject(parent), cache_(capacity > 0 ? capacity : 1)
{
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void ThumbnailLoader::setEdge(int edge)
{
    if (edge < 0)
        edge = 0;
    if (edge == edge_)
        return;
    edge_ = edge;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobEdge_ = edge;
    }
    reset();
    iconsMade_ = false;
}

void ThumbnailLoader::reset(const QString& hostFolder)
{
    folder_ = hostFolder;
    folders_.clear();
    forgetWork();
}

void ThumbnailLoader::forgetWork()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        queue_.clear();
    }
    cache_.clear();
    requested_.clear();
}

void ThumbnailLoader::addFolder(std::uint16_t number, const QString& hostFolder)
{
    if (folders_.size() <= number)
        folders_.resize(size_t(number) + 1);
    folders_[number] = hostFolder;
}

namespace {

// Every decoration fills the same square, so that the rows are as high as the edge, whether
// the picture lies or stands.
QPixmap onSquare(const QImage& image, int edge)
{
    QImage square(edge, edge, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&square);
        painter.drawImage((edge - image.width()) / 2, (edge - image.height()) / 2, image);
    }
    return QPixmap::fromImage(square);
}

// A grey card in the shape of a picture, with a hill on it.
QImage neutralCard(int edge)
{
    const int w = edge, h = std::max(1, edge * 3 / 4);
    QImage card(w, h, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(QColor(222, 222, 222));
    painter.drawRect(0, 0, w - 1, h - 1);
    painter.setBrush(QColor(180, 180, 180));
    const QPoint hill[] = {{w / 6, h - h / 5}, {w / 2, h / 3}, {w - w / 6, h - h / 5}};
    painter.drawPolygon(hill, 3);
    return card;
}

// A strip of film in the shape of a picture: a dark frame with sprocket holes along both
// edges and a lighter picture between them.
QImage filmCard(int edge)
{
    const int w = edge, h = std::max(1, edge * 3 / 4);
    QImage card(w, h, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 70, 70));
    painter.drawRect(0, 0, w, h);
    const int band = std::max(2, h / 6);
    const int hole = std::max(1, band / 2);
    painter.setBrush(QColor(235, 235, 235));
    for (int x = hole; x + hole <= w; x += hole * 2) {
        painter.drawRect(x, (band - hole) / 2, hole, hole);
        painter.drawRect(x, h - band + (band - hole) / 2, hole, hole);
    }
    painter.setBrush(QColor(150, 170, 190));
    painter.drawRect(w / 8, band, w - w / 4, h - 2 * band);
    // A "play" triangle in the middle of the picture.
    painter.setBrush(QColor(245, 245, 245));
    const int c = w / 2, m = h / 2, r = std::max(2, (h - 2 * band) / 3);
    const QPoint play[] = {{c - r / 2, m - r}, {c - r / 2, m + r}, {c + r, m}};
    painter.drawPolygon(play, 3);
    return card;
}

bool isVideo(const PicEntry& entry)
{
    return kindOfName(entry.fileName()) == FileKind::Video;
}

} // namespace

void ThumbnailLoader::makeIcons() const
{
    if (iconsMade_)
        return;
    iconsMade_ = true;
    if (edge_ <= 0) {
        neutral_ = blank_ = film_ = QPixmap();
        return;
    }
    neutral_ = onSquare(neutralCard(edge_), edge_);
    blank_ = onSquare(QImage(), edge_);
    film_ = onSquare(filmCard(edge_), edge_);
}

QPixmap ThumbnailLoader::decoration(const PicEntry& entry) const
{
    if (edge_ <= 0)
        return {};
    makeIcons();
    if (!entry.thumb.valid() && isVideo(entry))
        return film_;
    const Slot* slot = cache_.object(entry.text[COL_NAME]);
    if (!slot)
        return blank_;
    return slot->pixmap.isNull() ? neutral_ : slot->pixmap;
}

void ThumbnailLoader::show(const std::vector<const PicEntry*>& visible)
{
    if (edge_ <= 0)
        return;
    std::vector<Job> jobs;
    for (const PicEntry* entry : visible) {
        if (!entry || cache_.contains(entry->text[COL_NAME]) || (!entry->thumb.valid() && isVideo(*entry)))
            continue;
        const std::string& name = entry->text[COL_NAME];
        const bool ownFolder = entry->folder < folders_.size() && !folders_[entry->folder].isEmpty();
        QString path = ownFolder ? folders_[entry->folder] : folder_;
        if (!path.isEmpty() && !path.endsWith('/'))
            path += '/';
        path += QString::fromUtf8(ownFolder ? entry->fileName() : name.c_str());
        jobs.push_back({name, path, entry->thumb});
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear(); // rows scrolled away get nothing more
        for (Job& job : jobs) {
            if (job.name == busyWith_)
                continue;
            const QString key = QString::fromStdString(job.name);
            if (!requested_.contains(key)) {
                requested_.insert(key);
            }
            ++requestCount_;
            queue_.push_back(std::move(job));
        }
        if (!queue_.empty() && !worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

bool ThumbnailLoader::idle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty() && busyWith_.empty();
}

void ThumbnailLoader::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_)
            return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busyWith_ = job.name;
        const std::uint64_t generation = generation_;
        const int edge = jobEdge_;
        lock.unlock();

        QImage image = job.place.valid() ? decodeThumbnail(job.path, job.place, edge) : QImage();
        if (image.isNull())
            image = decodePicture(job.path, edge); // none, or one that cannot be read
        // Handed over with busyWith_ still set, so that the picture is not asked for again
        // before its result is in the cache.
        QMetaObject::invokeMethod(
            this, [this, name = job.name, generation, image] { deliver(name, generation, image); },
            Qt::QueuedConnection);

        lock.lock();
    }
}

void ThumbnailLoader::deliver(const std::string& name, std::uint64_t generation, const QImage& image)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (busyWith_ == name)
            busyWith_.clear();
        if (generation != generation_)
            return; // a result for an older list or size
    }
    cache_.insert(name, new Slot{image.isNull() ? QPixmap() : onSquare(image, edge_)});
    emit ready(name);
}
