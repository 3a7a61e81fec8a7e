#pragma once
// The list's thumbnails, decoded off the GUI thread: only for the rows the view shows, the page
// shown last first, kept in a small cache. Work for rows scrolled away is dropped before it starts.
// A picture's EXIF thumbnail where it has one, else the picture decoded (see decodePicture); a
// video shows a film icon and costs no work.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include "core/piclist/entry.h"

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int DEFAULT_CAPACITY = 300;

    explicit ThumbnailLoader(int capacity = DEFAULT_CAPACITY, QObject* parent = nullptr);
    ~ThumbnailLoader() override;
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // The side of the square a thumbnail is fitted into; 0 shows none. A change forgets them all.
    void setEdge(int edge);
    int edge() const { return edge_; }
    // A new list: thumbnails, waiting work and results on their way are dropped; the pictures'
    // names are joined to hostFolder from now on.
    void reset(const QString& hostFolder);
    void reset() { forgetWork(); }
    // The host path of the list's folder number (a folder of the card other than the camera
    // drawer): its entries' thumbnails are read from there.
    void addFolder(std::uint16_t number, const QString& hostFolder);

    // What a row shows: its thumbnail once decoded; a film icon for a video; a neutral icon for a
    // picture whose thumbnail could not be read; a blank of the same size while it is being decoded.
    QPixmap decoration(const PicEntry& entry) const;

    // The entries now visible, top to bottom. Each one's thumbnail is asked for unless it is
    // known or on its way; work still waiting for entries no longer visible is dropped.
    void show(const std::vector<const PicEntry*>& visible);

    // For tests and benchmarks.
    int cached() const { return cache_.size(); }
    int capacity() const { return cache_.maxCost(); }
    bool idle() const;
    bool wasRequested(const std::string& name) const
    {
        return requested_.contains(QString::fromStdString(name));
    }
    long requests() const { return requestCount_; }

signals:
    // A thumbnail (or the knowledge that there is none) arrived for the picture of that name.
    void ready(const std::string& name);

private:
    struct Job {
        std::string name;
        QString path;
        ThumbPlace place; // not valid: the picture itself is decoded
    };
    struct Slot {
        QPixmap pixmap; // null: the thumbnail could not be read
    };

    void run();
    void deliver(const std::string& name, std::uint64_t generation, const QImage& image);
    void makeIcons() const;

    int edge_ = 32;
    void forgetWork();
    QString folder_;
    std::vector<QString> folders_; // by the list's folder number; empty: folder_
    mutable QCache<std::string, Slot> cache_;
    // made on first use, for the edge in use
    mutable bool iconsMade_ = false;
    mutable QPixmap neutral_;
    mutable QPixmap blank_;
    mutable QPixmap film_;
    QSet<QString> requested_;
    long requestCount_ = 0;

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::string busyWith_; // the name being decoded, empty when none
    std::uint64_t generation_ = 0;
    int jobEdge_ = 32;
    bool stop_ = false;

    std::thread worker_; // started with the first job
};
