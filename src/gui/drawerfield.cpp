#include "gui/drawerfield.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "platform/paths.h"

DrawerField::DrawerField(const QString& dialogTitle, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)), title_(dialogTitle)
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

bool DrawerField::request()
{
    // Start in the folder the field names, as far as it resolves on this machine.
    std::string host;
    QString start;
    if (platform::toHostPath(drawer().toUtf8().constData(), host))
        start = QString::fromStdString(host);
    const QString chosen =
        QFileDialog::getExistingDirectory(window(), title_, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    // Shown with its full name: inside a mounted volume as NAME:rest.
    std::string prog;
    if (platform::fromHostPath(chosen.toUtf8().constData(), prog))
        setDrawer(QString::fromStdString(prog));
    else
        setDrawer(chosen);
    return true;
}
