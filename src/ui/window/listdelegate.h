#pragma once
// The list's cells painted as the style paints them, a cell's text with a single text layout
// and the places of its tick box and thumbnail worked out without one: the style's own item
// drawing lays each text out several times (for the place of the tick box, of the icon and of
// the text, to elide it, to draw it).
#include <QStyledItemDelegate>

class PicListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The cells painted the short way so far.
    unsigned long quickCells() const { return quickCells_; }

private:
    mutable unsigned long quickCells_ = 0;
};
