// The thumbnails of the main window's list: their worker, their size and its menu.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTreeView>

#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/window/visiblerows.h"
#include "ui/piclist/piclistmodel.h"
#include "thumbs/thumbnailloader.h"

namespace {

struct ThumbChoice {
    ThumbSize size;
    const TextEntry* text;
};

const ThumbChoice kThumbChoices[] = {{ThumbSize::None, &STR_TX_Menu_ThumbsNone},
                                     {ThumbSize::Small, &STR_TX_Menu_ThumbsSmall},
                                     {ThumbSize::Large, &STR_TX_Menu_ThumbsLarge}};

} // namespace

// "Vorschaubilder" in the settings menu: three choices, the one in use ticked.
void myGUI::buildThumbMenu(QMenu* settings)
{
    if (!settings)
        return;
    QMenu* sizes = settings->addMenu(QString::fromUtf8(tx(STR_TX_Menu_Thumbs)));
    thumbMenu_ = new QActionGroup(sizes);
    thumbMenu_->setExclusive(true);
    for (const ThumbChoice& choice : kThumbChoices) {
        QAction* action = sizes->addAction(QString::fromUtf8(tx(*choice.text)));
        action->setCheckable(true);
        action->setChecked(choice.size == thumbSize_);
        action->setData(static_cast<int>(choice.size));
        thumbMenu_->addAction(action);
        const ThumbSize size = choice.size;
        QObject::connect(action, &QAction::triggered, action, [this, size] { setThumbSize(size, true); });
    }
}

// With the list: the worker, the choice from the file beside the settings, the view told.
void myGUI::createThumbnails()
{
    thumbSize_ = readViewPrefs(VIEW_FILE_NAME);
    thumbLoader_ = std::make_unique<ThumbnailLoader>();
    listModel->setThumbnails(thumbLoader_.get());
    if (gadListe)
        new VisibleRows(gadListe.data(), listModel.get());
    setThumbSize(thumbSize_, false);
}

void myGUI::destroyThumbnails()
{
    if (listModel)
        listModel->setThumbnails(nullptr);
    thumbLoader_.reset(); // stops and joins its worker
    thumbMenu_ = nullptr;
}

void myGUI::setThumbSize(ThumbSize size, bool save)
{
    thumbSize_ = size;
    const int edge = thumbEdge(size);
    if (thumbLoader_)
        thumbLoader_->setEdge(edge);
    if (thumbMenu_) {
        for (QAction* action : thumbMenu_->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(size));
    }
    if (auto* view = dynamic_cast<PicListView*>(gadListe.data()))
        view->setThumbEdge(edge);
    if (listModel)
        listModel->thumbnailsReset();
    if (!save)
        return;
    const long code = writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, size);
    if (code != 0)
        DisplayRequester(0, tx(STR_TX_Err_ViewFileCantSave), tx(STR_TX_Ok), baueErrorStr(code));
}
