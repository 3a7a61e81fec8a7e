/*
 * Joins a text line and a button into a field for choosing a folder. The line's text is the only
 * place the drawer is kept, so typed and chosen values are read back the same way. A click only
 * emits released; the dialog opens when request is called, which starts it at startFolder, fills
 * its side bar from sidebarFor and writes the choice back in the program's own spelling where
 * there is one.
 */
#include "ui/window/drawerfield.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include "platform/paths.h"
#include "platform/volumes.h"

DrawerField::DrawerField(const QString& dialogTitle, QWidget* parent, Kind kind)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)), title_(dialogTitle),
      kind_(kind)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    edit_->setReadOnly(true);
    // Chosen through the button only; a focused line would also keep Ctrl+A from the menus.
    edit_->setFocusPolicy(Qt::NoFocus);
    edit_->setMinimumWidth(220);
    button_->setText(QStringLiteral("…"));
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    row->addWidget(edit_, 1);
    row->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, &DrawerField::released);
}

QString DrawerField::drawer() const
{
    return edit_->text();
}

void DrawerField::setDrawer(const QString& drawer)
{
    edit_->setText(drawer);
}

void DrawerField::setTypable(bool typable)
{
    edit_->setReadOnly(!typable);
    edit_->setFocusPolicy(typable ? Qt::StrongFocus : Qt::NoFocus);
}

QString DrawerField::startFolder(const QString& drawer, Kind kind)
{
    std::string host;
    if (!drawer.isEmpty() && platform::toHostPath(drawer.toUtf8().constData(), host)) {
        // the field's folder, or the nearest one above it that exists
        QString folder = QDir::cleanPath(QDir(QFile::decodeName(host.c_str())).absolutePath());
        // Climbs one level per turn: with only /media present, /media/cam/DCIM goes to /media/cam
        // and then /media. The path is absolute and cleaned beforehand, so the climb ends at the
        // root at the latest.
        while (!QFileInfo(folder).isDir() && folder != QStringLiteral("/"))
            folder = QFileInfo(folder).path();
        // Reaching the root means that nothing more specific exists, so the default for the kind
        // is used instead.
        if (folder != QStringLiteral("/"))
            return folder;
    }
    if (kind == Kind::Local) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    }
    for (const std::string& root : platform::mediaRoots()) {
        const QString folder = QFile::decodeName(root.c_str());
        if (QFileInfo(folder).isDir())
            return folder;
    }
    // With an empty folder the dialog picks its own starting directory.
    return {};
}

QList<QUrl> DrawerField::sidebarFor(Kind kind)
{
    QList<QUrl> urls;
    auto add = [&urls](const std::string& hostPath) {
        const QString folder = QFile::decodeName(hostPath.c_str());
        const QUrl url = QUrl::fromLocalFile(folder);
        // Drops missing folders and repeats, so a volume that is also a media root, or a pictures
        // folder equal to the home folder, appears once.
        if (QFileInfo(folder).isDir() && !urls.contains(url))
            urls.append(url);
    };
    add(QDir::homePath().toStdString());
    if (kind == Kind::Local) {
        add(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
        return urls;
    }
    for (const std::string& root : platform::mediaRoots())
        add(root);
    // Phones and cameras of the desktop: a folder chosen in one is written NAME:folder.
    for (const platform::Volume& volume : platform::desktopVolumes())
        add(volume.mountPoint);
    return urls;
}

bool DrawerField::request()
{
    QFileDialog chooser(window(), title_, startFolder(drawer(), kind_));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setSidebarUrls(sidebarFor(kind_));
    // Cancelling leaves the field's text as it was.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return false;
    const QString chosen = chooser.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return false;
    // Shown with its full name: inside a mounted volume as NAME:rest.
    std::string prog;
    // The host path itself is shown when it cannot be turned into the program's form; startFolder
    // later passes the shown text through toHostPath.
    if (platform::fromHostPath(QFile::encodeName(chosen).constData(), prog))
        setDrawer(QString::fromStdString(prog));
    else
        setDrawer(chosen);
    return true;
}
