// Following the rows a list view shows.
#include "ui/piclist/visiblerows.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>

#include "ui/piclist/piclistmodel.h"

// Scrolling, model changes and viewport events all end in later(), which restarts a zero-interval
// timer. Its timeout runs update() from the event loop, after the handler that caused it has
// returned. update() turns the viewport's top and bottom edges into row numbers and passes them to
// showRows().
VisibleRows::VisibleRows(QAbstractItemView* view, PicListModel* model)
    : QObject(view), view_(view), port_(view->viewport()), model_(model)
{
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &VisibleRows::update);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &VisibleRows::later);
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VisibleRows::later);
    connect(model, &QAbstractItemModel::modelReset, this, &VisibleRows::later);
    connect(model, &QAbstractItemModel::rowsInserted, this, &VisibleRows::later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &VisibleRows::later);
    connect(model, &QAbstractItemModel::layoutChanged, this, &VisibleRows::later);
    view->viewport()->installEventFilter(this);
}

bool VisibleRows::eventFilter(QObject* watched, QEvent* event)
{
    // Show counts too, because update() returns early while the view is hidden.
    if (watched == port_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        later();
    return false;
}

void VisibleRows::update()
{
    if (!view_ || !view_->isVisible() || model_->rowCount() == 0)
        return;
    const QWidget* port = view_->viewport();
    const QModelIndex top = view_->indexAt(QPoint(1, 0));
    const QModelIndex bottom = view_->indexAt(QPoint(1, port->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    // No row lies under the bottom edge when the list is short: 5 rows in a taller view give last
    // = 4.
    const int last = bottom.isValid() ? bottom.row() : model_->rowCount() - 1;
    model_->showRows(first, last);
}
