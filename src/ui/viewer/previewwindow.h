#pragma once
// The preview's top-level window: fixed size, no gadgets, draws one kept pixmap.
#include <QPixmap>
#include <QWidget>

class myViewer;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(myViewer* owner);

    void setPicture(const QPixmap& picture); // what the window shows until the next one
    void clearPicture();
    // In place of a picture that cannot be shown: a grey card, "Keine Vorschau" and why.
    void setStandIn(const QString& reason);
    bool hasPicture() const { return !picture_.isNull(); }
    bool showsStandIn() const { return standIn_; }
    const QString& standInReason() const { return reason_; }
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    myViewer* owner_;
    QPixmap picture_;
    bool standIn_ = false;
    QString reason_;
};
