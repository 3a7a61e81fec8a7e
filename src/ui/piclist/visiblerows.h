#pragma once
// Tells the picture list model which rows a view shows whenever that may have changed: after
// scrolling, resizing, a new list or new rows. Nothing is asked for while the view is hidden.
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractItemView;
class PicListModel;

class VisibleRows : public QObject {
    Q_OBJECT
public:
    VisibleRows(QAbstractItemView* view, PicListModel* model);
    // The rows shown now, handed to the model at once.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void later() { timer_.start(); }

    QPointer<QAbstractItemView> view_;
    const QObject* port_; // the view's viewport, only compared: it may be going away
    PicListModel* model_;
    QTimer timer_; // gathers the many changes of one event into one look
};
