// The list view's model over the picture list.
#include "ui/piclist/piclistmodel.h"

#include <cstdio>
#include <algorithm>
#include <vector>

#include <QGuiApplication>
#include <QPalette>

#include "core/frame/texts.h"
#include "thumbs/thumbnailloader.h"

// Answers the list view directly from the BilderListe it is given, keeping no copy of the rows,
// and writes the user's ticks back into the entries. While the model is detached rowCount() is 0
// and every lookup comes back empty, so the list can be emptied or filled between detach() and
// attach(). Thumbnails make a round trip: showRows() asks the loader for them, its ready signal
// arrives in thumbnailReady(), and the view then fetches the picture through data(). List and
// loader are borrowed; neither is deleted here.
PicListModel::PicListModel(BilderListe* list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

// Leaves the reset open until attach() ends it. The check at the top keeps the two paired: a
// second detach() must not begin another reset.
void PicListModel::detach()
{
    if (!attached_)
        return;
    beginResetModel();
    attached_ = false;
    if (thumbs_)
        thumbs_->reset();
}

void PicListModel::attach()
{
    if (attached_)
        return;
    // Set before the reset ends, because views ask for the row count as soon as they hear of it
    // and would otherwise find 0 rows.
    attached_ = true;
    endResetModel();
}

void PicListModel::ticksChanged()
{
    int rows = rowCount();
    // With 0 rows the last index would be row -1, hence the check; 3 rows give the range 0 to 2.
    if (rows > 0)
        emit dataChanged(index(0, COL_TICK), index(rows - 1, COL_TICK), {Qt::CheckStateRole});
}

void PicListModel::entriesChanged()
{
    int rows = rowCount();
    // No roles are named, so the view rereads them all: texts, grey colour and tips.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, PIC_COLUMNS - 1));
}

QModelIndex PicListModel::indexOfEntry(const PicEntry* entry, int column) const
{
    if (!attached_)
        return {};
    long row = list_->indexOf(entry);
    return row < 0 ? QModelIndex() : index(static_cast<int>(row), column);
}

PicEntry* PicListModel::entryAt(const QModelIndex& index) const
{
    // A view may still hold indexes of rows that went away while the list was detached.
    if (!attached_ || !index.isValid() || index.row() < 0 ||
        static_cast<size_t>(index.row()) >= list_->size())
        return nullptr;
    return list_->at(static_cast<size_t>(index.row()));
}

QString PicListModel::longestText(int column) const
{
    if (!attached_)
        return {};
    return QString::fromStdString(list_->longestText(column));
}

void PicListModel::setHeaders(const QStringList& titles)
{
    headers_ = titles;
    emit headerDataChanged(Qt::Horizontal, 0, PIC_COLUMNS - 1);
}

void PicListModel::setThumbnails(ThumbnailLoader* loader)
{
    // Without this the old loader's signals would still arrive, and setting the same loader twice
    // would handle each one twice. The old loader must still exist here, so destroyThumbnails()
    // passes null before freeing it.
    if (thumbs_)
        disconnect(thumbs_, nullptr, this, nullptr);
    thumbs_ = loader;
    if (thumbs_)
        connect(thumbs_, &ThumbnailLoader::ready, this, &PicListModel::thumbnailReady);
}

void PicListModel::showRows(int first, int last)
{
    if (!thumbs_ || thumbs_->edge() <= 0)
        return;
    const int rows = rowCount();
    // Rows asked for beyond the list are cut off: -1 to 12 of 10 rows becomes 0 to 9. While
    // detached, last becomes -1 and the loader gets an empty selection.
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    std::vector<const PicEntry*> visible;
    for (int row = first; row <= last; ++row)
        visible.push_back(list_->at(static_cast<size_t>(row)));
    thumbs_->show(visible);
}

// Announced as a layout change because row heights may differ with the new size; no row moves, so
// no persistent index needs adjusting.
void PicListModel::thumbnailsReset()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void PicListModel::thumbnailReady(const std::string& name)
{
    // The picture may have left the list since it was asked for; then no row is found and the
    // signal is dropped.
    const long row = attached_ ? list_->indexOfName(name.c_str()) : -1;
    if (row < 0)
        return;
    const QModelIndex cell = index(static_cast<int>(row), COL_NAME);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

int PicListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !attached_)
        return 0;
    return static_cast<int>(list_->size());
}

int PicListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : PIC_COLUMNS;
}

QVariant PicListModel::data(const QModelIndex& index, int role) const
{
    const PicEntry* entry = entryAt(index);
    if (!entry)
        return {};
    int col = index.column();
    // A picture that already stands in the download drawer: greyed, and the tip says why.
    if (entry->present && role == Qt::ForegroundRole)
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // Asked before the columns are told apart, so the tip appears over the whole row, tick column
    // included.
    if (role == Qt::ToolTipRole && (entry->present || !entry->sidecars.empty())) {
        QStringList tip;
        if (entry->present)
            tip << QString::fromUtf8(tx(STR_TX_Tip_AlreadyThere));
        // The files that travel with the picture.
        if (!entry->sidecars.empty()) {
            QStringList names;
            for (const Sidecar& s : entry->sidecars)
                names << QString::fromStdString(s.name);
            const std::string list = names.join(QStringLiteral(", ")).toStdString();
            char text[512];
            // Writes at most 511 bytes and the terminator; a longer list of names is cut.
            std::snprintf(text, sizeof text, tx(STR_TX_Tip_Sidecars), list.c_str());
            tip << QString::fromUtf8(text);
        }
        return tip.join(QLatin1Char('\n'));
    }
    if (col == COL_TICK)
        return role == Qt::CheckStateRole ? QVariant(entry->checked ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role == Qt::DisplayRole && col > COL_TICK && col < COL_EMPTY)
        return QString::fromStdString(entry->text[col]);
    if (role == Qt::DecorationRole && col == COL_NAME && thumbs_ && thumbs_->edge() > 0)
        return thumbs_->decoration(*entry);
    return {};
}

bool PicListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    PicEntry* entry = entryAt(index);
    if (!entry || index.column() != COL_TICK || role != Qt::CheckStateRole)
        return false;
    // Only a full tick counts; a partial state is stored as unticked.
    entry->checked = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags PicListModel::flags(const QModelIndex& index) const
{
    if (!entryAt(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Matches setData(), which accepts a change in this column alone.
    if (index.column() == COL_TICK)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant PicListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Until setHeaders() has run, headers_ is empty and every section falls out here.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return {};
    return headers_.at(section);
}
