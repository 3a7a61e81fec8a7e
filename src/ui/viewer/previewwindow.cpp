#include "ui/viewer/previewwindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "ui/viewer/myViewer.h"

PreviewWindow::PreviewWindow(myViewer* owner)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(owner)
{
    // Opening the preview must not take the keyboard from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void PreviewWindow::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    standIn_ = false;
    reason_.clear();
    update();
}

void PreviewWindow::clearPicture()
{
    setPicture(QPixmap());
}

void PreviewWindow::setStandIn(const QString& reason)
{
    // The old pixmap must go, as paintEvent tests it first and would draw it instead of the card.
    picture_ = QPixmap();
    standIn_ = true;
    reason_ = reason;
    update();
}

void PreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!picture_.isNull()) {
        painter.drawPixmap(0, 0, picture_);
        return;
    }
    if (!standIn_)
        return;
    // A grey card with a hill, as the list shows for a picture without thumbnail, and the words.
    const int w = width() / 3, h = w * 3 / 4;
    // In a 300 by 200 window the card is 100 by 75 at (100, 25); its lower edge meets the middle
    // and the words start at y 108.
    const QRect card((width() - w) / 2, height() / 2 - h, w, h);
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(QColor(222, 222, 222));
    painter.drawRect(card.adjusted(0, 0, -1, -1));
    painter.setBrush(QColor(180, 180, 180));
    const QPoint hill[] = {{card.left() + w / 6, card.bottom() - h / 5},
                           {card.left() + w / 2, card.top() + h / 3},
                           {card.right() - w / 6, card.bottom() - h / 5}};
    painter.drawPolygon(hill, 3);
    painter.setPen(palette().windowText().color());
    const QRect words(8, height() / 2 + 8, width() - 16, height() / 2 - 16);
    QString text = QString::fromUtf8(tx(STR_TX_NoPreview));
    if (!reason_.isEmpty())
        text += "\n" + reason_;
    painter.drawText(words, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    // A held key repeats, and only its first press asks for the close.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        owner_->postClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // The window hides now; the viewer deletes it outside this handler.
    event->accept();
    owner_->postClose();
}
