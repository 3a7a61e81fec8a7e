#pragma once
// A drawer field: a line showing the drawer and a button that opens a directory-only
// file dialog. The line is read-only unless the owner lets it be typed in.
#include <QList>
#include <QWidget>

class QLineEdit;
class QUrl;
class QToolButton;

class DrawerField : public QWidget {
    Q_OBJECT
public:
    // What the field holds: the camera's folder (its chooser falls back to the media roots)
    // or a folder of this computer such as the download folder (it falls back to the
    // pictures folder or the home folder).
    enum class Kind { Card, Local };
    DrawerField(const QString& dialogTitle, QWidget* parent = nullptr, Kind kind = Kind::Card);
    QString drawer() const;
    void setDrawer(const QString& drawer);
    // Lets the drawer be typed as well as chosen (the owner checks what was typed).
    void setTypable(bool typable);
    // Opens the directory dialog; true when the user chose a drawer (shown afterwards).
    bool request();
    // Where the folder chooser starts for a field showing drawer: that folder (or the nearest
    // existing one above it), else for a card the first media root that exists (else
    // empty), for a local folder the user's pictures folder, else the home folder.
    static QString startFolder(const QString& drawer, Kind kind = Kind::Card);
    // The places the chooser's side bar offers: the home folder, and for a card the media
    // roots and the desktop's phones and cameras, for a local folder the pictures folder
    // (those that exist).
    static QList<QUrl> sidebarFor(Kind kind);
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }

signals:
    void released(); // the button was pressed: the owner decides when to open the dialog

private:
    QLineEdit* edit_;
    QToolButton* button_;
    QString title_;
    Kind kind_;
};
