#include "ui/viewer/previewwindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ui/viewer/myViewer.h"

PreviewWindow::PreviewWindow(myViewer* owner)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(owner)
{
    // Opening the preview must not take the keyboard from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void PreviewWindow::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void PreviewWindow::clearPicture()
{
    picture_ = QPixmap();
    update();
}

void PreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!picture_.isNull())
        painter.drawPixmap(0, 0, picture_);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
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
