#pragma once
// The Qt item model over the picture list. "Detaching" the list from the view is a model
// reset around the change: between detach() and attach() the view reads nothing.
#include <string>

#include <QAbstractTableModel>

#include "core/piclist/entry.h"

class ThumbnailLoader;

class PicListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PicListModel(BilderListe* list, QObject* parent = nullptr);

    void detach();
    void attach();
    bool isAttached() const { return attached_; }
    // Tells the view that ticks changed (after the selection rules).
    void ticksChanged();
    // Tells the view that texts or marks of any entry changed (after a transfer).
    void entriesChanged();
    QModelIndex indexOfEntry(const PicEntry* entry, int column = 0) const;
    PicEntry* entryAt(const QModelIndex& index) const;
    // The longest text of a column among the rows (empty while detached).
    QString longestText(int column) const;
    // Column titles, fetched once (the main window fetches its labels when it is built).
    void setHeaders(const QStringList& titles);
    // Thumbnails at the left of the name column (none without a loader or with its edge 0).
    // The loader is reset with every detach: a new list starts without thumbnails.
    void setThumbnails(ThumbnailLoader* loader);
    ThumbnailLoader* thumbnails() const { return thumbs_; }
    // The view shows the rows first..last: their thumbnails are asked for, nothing else.
    void showRows(int first, int last);
    // Every row's decoration changed (another thumbnail size): the view looks again.
    void thumbnailsReset();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void thumbnailReady(const std::string& name);

    BilderListe* list_;
    ThumbnailLoader* thumbs_ = nullptr;
    bool attached_ = true;
    QStringList headers_;
};
