#pragma once
// The Qt item model over the picture list. "Detaching" the list from the view is a model
// reset around the change: between detach() and attach() the view reads nothing.
#include <QAbstractTableModel>

#include "piclist/entry.h"

class PicListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PicListModel(BilderListe* list, QObject* parent = nullptr);

    void detach();
    void attach();
    bool isAttached() const { return attached_; }
    // Tells the view that ticks changed (after the selection rules).
    void ticksChanged();
    QModelIndex indexOfEntry(const PicEntry* entry, int column = 0) const;
    PicEntry* entryAt(const QModelIndex& index) const;
    // The longest text of a column among the rows (empty while detached).
    QString longestText(int column) const;
    // Column titles, fetched once (the main window fetches its labels when it is built).
    void setHeaders(const QStringList& titles);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    BilderListe* list_;
    bool attached_ = true;
    QStringList headers_;
};
