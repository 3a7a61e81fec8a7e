// The thumbnails of the main window's list: their worker, their size and its menu; and the
// other choice kept in the same file, whether the scan reads the whole card.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTreeView>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/visiblerows.h"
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

// "Nur den Kamera-Ordner lesen" in the settings menu, after the thumbnails: a check-mark
// item, ticked when only the camera path's own folder is read. Taken through the dispatch,
// so that it waits while a command runs (its rescan must not free the list under it).
void myGUI::buildFolderItem(QMenu* settings)
{
    if (!settings)
        return;
    QAction* item = settings->addAction(QString::fromUtf8(tx(STR_TX_Menu_OneFolder)));
    item->setCheckable(true);
    item->setChecked(!wholeCard_);
    oneFolderItem_ = item;
    QObject::connect(item, &QAction::triggered, item, [this] {
        postInput({WinInput::Menu, MENU_SETTINGS, ITEM_ONEFOLDER});
    });
}

void myGUI::chooseWholeCard(bool whole)
{
    if (oneFolderItem_)
        oneFolderItem_->setChecked(!whole);
    if (whole == wholeCard_)
        return;
    wholeCard_ = whole;
    trace("Ganze Karte lesen: %s\n", whole ? "ja" : "nein");
    saveViewPrefs();
    if (camPresent && win)
        rescanCamera();
}

void myGUI::saveViewPrefs()
{
    const long code = writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, ViewPrefs{thumbSize_, !wholeCard_});
    if (code != 0)
        DisplayRequester(0, tx(STR_TX_Err_ViewFileCantSave), tx(STR_TX_Ok), baueErrorStr(code));
}

// With the list: the worker, the choices from the file beside the settings, the view told.
void myGUI::createThumbnails()
{
    const ViewPrefs view = readViewPrefs(VIEW_FILE_NAME);
    thumbSize_ = view.thumbs;
    wholeCard_ = !view.oneFolder;
    if (oneFolderItem_)
        oneFolderItem_->setChecked(view.oneFolder);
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
    oneFolderItem_ = nullptr;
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
    if (save)
        saveViewPrefs();
}
