// Building and tearing down the main window: menus, gadgets, list columns, icon.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "core/card/mountedvolume.h"
#include "core/frame/catalog.h"
#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/drawerfield.h"
#include "ui/window/lazyicons.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "thumbs/thumbnailloader.h"
#include "platform/paths.h"
#include "core/transfer/copyfile.h"

// Builds the main window's object tree and takes it down again, all on the one myGUI object
// defined here. CreateAllWinObjects makes the window first, then its menus, gadgets, tray icon and
// finally the application-wide input filter, because the later parts hang on the earlier ones.
// What the user does in these widgets is turned into WinInput records and handed to postInput, so
// the event loop decides when it is carried out. The two paths and the delete option outlive the
// window in plain members: they fill new gadgets and are read back before the window is deleted.
myGUI gb_GUI;

myGUI::myGUI() : cameraSource_(std::make_unique<card::MountedVolume>())
{
    copyBufferSize = transfer::COPY_BUFFER_SIZE;
    // The callback captures nothing and names gb_GUI, so the busy state always goes to the global
    // object, not to whichever object is being constructed.
    setRequesterBusyPointer([](bool on) { gb_GUI.setBusy(on); });
}

myGUI::~myGUI() = default;

void myGUI::setCameraSource(std::unique_ptr<card::PictureSource> source)
{
    // A null source selects the mounted volume, so callers need no null check afterwards. The
    // previous source is destroyed by the assignment; pointers to it must not be kept across this
    // call.
    cameraSource_ = source ? std::move(source) : std::make_unique<card::MountedVolume>();
}

// The tray menu takes a null win to mean that the window is not open, whereas winObj is set from
// CreateAllWinObjects until DestroyAllWinObjects.
QWidget* myGUI::getWin() const
{
    return win;
}
MainWindow* myGUI::getWinObj() const
{
    return winObj;
}
QMenu* myGUI::trayMenu() const
{
    return trayMenu_;
}

namespace {

// Relative weights, not percentages: they add up to 112. With 1120 pixels to share and no column
// held at its minimum, the second column gets 1120 * 18 / 112 = 180. The last weight is 0 because
// applyColumnWidths gives that column what is left over.
constexpr int kColumnWeights[PIC_COLUMNS] = {5, 18, 22, 19, 33, 15, 0};

// "_" marks the shortcut letter in our texts; Qt wants "&" (and "&&" for a real one).
QString mnemonicText(const char* text)
{
    // One pass over the characters keeps the "&" written for a "_" from being doubled itself: "_A
    // & B" becomes "&A && B".
    QString out;
    for (QChar c : QString::fromUtf8(text)) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&&");
        else if (c == QLatin1Char('_'))
            out += QLatin1Char('&');
        else
            out += c;
    }
    return out;
}

// Unlike mnemonicText this leaves "_" as an ordinary character and defines no shortcut letter; a
// single "&" would be swallowed by Qt as a mnemonic mark.
QString plainMenuText(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return s;
}

// A catalog key character becomes Ctrl+key; 0 or a non-printable key gives none.
QKeySequence shortcutFor(char key)
{
    // std::toupper is defined only for unsigned char values and EOF, so a negative char must not
    // reach it.
    const auto c = static_cast<unsigned char>(key);
    // A space (0x20) passes this test and would give Ctrl+Space; menus that use a blank for "no
    // shortcut" rely on blankMeansNone instead.
    if (c < 0x20 || c > 0x7e)
        return {};
    // Qt's key codes for letters are the upper-case ASCII codes: 'q' (0x71) must become 0x51 to be
    // Key_Q.
    const int code = std::toupper(c);
    return QKeySequence(QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(code)));
}

struct MenuItemDef {
    const TextEntry* text; // null = separator bar
};

// An item's position, separators counted, is the code its action posts: Copy posts 0, About 2 and
// Quit 4. Moving an entry therefore needs the matching ITEM_ constant changed, since dispatchInput
// compares against those.
const MenuItemDef kProjectItems[] = {
    {&STR_TX_Menu_Copy}, {nullptr}, {&STR_TX_Menu_About}, {nullptr}, {&STR_TX_Menu_Quit}};
const MenuItemDef kEditItems[] = {
    {&STR_TX_Menu_SelectAll}, {&STR_TX_Menu_SelectNon}, {&STR_TX_Menu_SelectDif}, {nullptr},
    {&STR_TX_Menu_SelectYes}, {&STR_TX_Menu_SelectTod}, {&STR_TX_Menu_SelectNew}};
const MenuItemDef kSettingItems[] = {{&STR_TX_Menu_ShowHint}, {&STR_TX_Menu_Settings}};

struct MenuDef {
    const TextEntry* title;
    const MenuItemDef* items;
    int count;
    bool blankMeansNone; // a translated key " " gives no shortcut
};

// The row number is posted as the menu's id, so the order must agree with the MENU_ constants. The
// counts are written by hand and include separators; one too large would read past the item table.
const MenuDef kMenus[] = {
    {&STR_TX_Menu_Project, kProjectItems, 5, false},
    {&STR_TX_Menu_Edit, kEditItems, 7, true},
    {&STR_TX_Menu_Setting, kSettingItems, 2, true},
};

// The X11 tray icon takes a right press that follows another within the double-click time
// for a double click and shows no menu then; a menu closed with Escape and asked for again
// at once stayed away. Such a press opens the menu as well.
class TrayDoubleRightClick : public QObject {
public:
    // The menu is also the parent, so the filter goes when the menu does, and Qt then drops it
    // from the application's filters by itself.
    explicit TrayDoubleRightClick(QMenu* menu) : QObject(menu), menu_(menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The icon's widget class is private to Qt and can be recognised only by its name. Where
        // no such widget exists, every event passes through untouched.
        if (event->type() != QEvent::MouseButtonDblClick || !watched->inherits("QSystemTrayIconSys"))
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::RightButton)
            return false;
        // popup returns at once, so no nested event loop runs inside the filter.
        menu_->popup(press->globalPosition().toPoint());
        return true;
    }

private:
    QMenu* menu_;
};

// Bildfuchs.png beside the program, else in the installed data folder.
QString findIconFile()
{
    return QString::fromStdString(findDataFile("Bildfuchs.png"));
}

// The start gives the application this same file as its icon; it is read only once then.
QIcon iconFrom(const QString& file)
{
    const QIcon application = QApplication::windowIcon();
    return application.isNull() ? pngIcon(file) : application;
}

} // namespace

void myGUI::buildMenus()
{
    QMenuBar* bar = winObj->menuBar();
    // menuData is filled flat: each menu's title, then its items and separators. Project takes 0
    // to 5, Edit 6 to 13, Setting 14 to 16, and the end marker lands in 17. The hint item is thus
    // in 15, which MENUDATA_HINTS has to match.
    int slot = 0;
    QMenu* settings = nullptr;
    for (int m = 0; m < 3; ++m) {
        const MenuDef& def = kMenus[m];
        // Alt and the title's first letter open the menu.
        QMenu* menu = bar->addMenu(QStringLiteral("&") + plainMenuText(tx(*def.title)));
        settings = menu; // the last one
        menuData[slot++] = menu->menuAction();
        for (int i = 0; i < def.count; ++i) {
            const TextEntry* text = def.items[i].text;
            if (!text) {
                menuData[slot++] = menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(plainMenuText(menuLabel(*text)));
            action->setShortcut(shortcutFor(menuKey(*text, def.blankMeansNone)));
            action->setShortcutContext(Qt::WindowShortcut);
            QObject::connect(action, &QAction::triggered, action, [this, m, i] {
                postInput({WinInput::Menu, m, i});
            });
            menuData[slot++] = action;
        }
    }
    menuData[slot] = nullptr; // the end marker
    buildThumbMenu(settings);
    buildFolderItem(settings);
    // "Hinweise anzeigen ?" is a check-mark item that starts checked.
    QAction* hint = menuData[MENUDATA_HINTS];
    hint->setCheckable(true);
    // setChecked emits toggled, not triggered, so nothing is posted here. On a later click Qt
    // flips the mark before triggered, which lets dispatchInput read the new state.
    hint->setChecked(true);
}

void myGUI::buildGadgets()
{
    rootLayout = new QWidget(winObj);
    mainLayout = new QVBoxLayout(rootLayout);

    // Group "Einstellungen"
    auto* project = new QGroupBox(QString::fromUtf8(tx(STR_TX_Gad_GroupProject)), rootLayout);
    auto* form = new QFormLayout(project);
    form->setVerticalSpacing(4);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    gadCampath = new DrawerField(QString::fromUtf8(tx(STR_TX_Titel_Kamera)), project);
    gadDownloadpath =
        new DrawerField(QString::fromUtf8(tx(STR_TX_Titel_Download)), project, DrawerField::Kind::Local);
    form->addRow(QString::fromUtf8(tx(STR_TX_Gad_Kamera)), gadCampath);
    form->addRow(QString::fromUtf8(tx(STR_TX_Gad_Download)), gadDownloadpath);

    auto makeShortField = [project] {
        auto* edit = new QLineEdit(project);
        edit->setReadOnly(true);
        // A focused line would keep Ctrl+A (select all) from the menu.
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setMaxLength(6);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // natural width: room for the six characters the field holds
        const int chars = edit->fontMetrics().horizontalAdvance(QStringLiteral("-99999W"));
        // The measured sample is six characters plus a W in reserve; the frame is added for both
        // sides.
        edit->setFixedWidth(chars + 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
        return edit;
    };
    gadPrefix = makeShortField();
    gadOffset = makeShortField();
    form->addRow(QString::fromUtf8(tx(STR_TX_Gad_Prefix)), gadPrefix);
    form->addRow(QString::fromUtf8(tx(STR_TX_Gad_Offset)), gadOffset);
    form->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
    gadDelpic = new QCheckBox(QString::fromUtf8(tx(STR_TX_Gad_Delpic)), project);
    // The blank label keeps the check box in the field column; a row with the widget alone would
    // span both columns.
    form->addRow(QStringLiteral(" "), gadDelpic);
    // The settings group may not grow in height, so extra height goes to the list group.
    project->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // Group "Bilder Liste"
    auto* listGroup = new QGroupBox(QString::fromUtf8(tx(STR_TX_Gad_GroupListe)), rootLayout);
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->setSpacing(4);
    // The view keeps a pointer to this array rather than a copy, so columnInfo must outlive it.
    for (int c = 0; c < PIC_COLUMNS; ++c)
        columnInfo[c] = kColumnWeights[c];
    auto* view = new PicListView(*this, columnInfo, listGroup);
    gadListe = view;
    listModel = std::make_unique<PicListModel>(&bilderListe);
    listModel->setHeaders(
        {QStringLiteral("X"), QString::fromUtf8(tx(STR_TX_Gad_ListDate)),
         QString::fromUtf8(tx(STR_TX_Gad_ListName)), QString::fromUtf8(tx(STR_TX_Gad_ListPSiz)),
         QString::fromUtf8(tx(STR_TX_Gad_ListDest)), QString::fromUtf8(tx(STR_TX_Gad_ListFSiz)), QString()});
    // The view does not own the model; listModel does, and must be released after the view.
    gadListe->setModel(listModel.get());
    view->applyColumnWidths();
    // Connected after setModel, so the tree view's own reset handling runs first and relayoutRows
    // works on the new rows.
    QObject::connect(listModel.get(), &QAbstractItemModel::modelReset, view, &PicListView::relayoutRows);
    listLayout->addWidget(gadListe, 1);

    gadGauge = new QProgressBar(listGroup);
    gadGauge->setOrientation(Qt::Horizontal);
    gadGauge->setRange(0, 100);
    gadGauge->setValue(0);
    gadGauge->setTextVisible(true);
    gadGauge->setAlignment(Qt::AlignCenter);
    // Without an empty format the bar would show a percentage before stageGauge has set a text.
    gadGauge->setFormat(QString());
    gadGauge->setMinimumHeight(gadGauge->fontMetrics().height() + 8);
    listLayout->addWidget(gadGauge);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 6, 0, 2);
    gadCopy = new QPushButton(mnemonicText(tx(STR_TX_Gad_Copy)), listGroup);
    buttonRow->addStretch(1);
    buttonRow->addWidget(gadCopy);
    buttonRow->addStretch(1);
    listLayout->addLayout(buttonRow);

    gadCampath->setDrawer(QString::fromStdString(campathValue));
    gadDownloadpath->setDrawer(QString::fromStdString(downloadpathValue));
    gadDelpic->setChecked(delpicValue);

    mainLayout->addWidget(project);
    mainLayout->addWidget(listGroup, 1);

    QObject::connect(gadCampath, &DrawerField::released, winObj, [this] {
        postInput({WinInput::GadgetUp, GAD_CAMPATH});
    });
    QObject::connect(gadDownloadpath, &DrawerField::released, winObj, [this] {
        postInput({WinInput::GadgetUp, GAD_DOWNLOADPATH});
    });
    // Using winObj as context ends the connection with the window. The copy itself starts from
    // dispatchInput, under its CommandGuard.
    QObject::connect(gadCopy, &QPushButton::clicked, winObj, [this] {
        postInput({WinInput::GadgetUp, GAD_COPY});
    });
}

// The icon's context menu: open the window, the settings dialog, quit (as "Beenden").
void myGUI::buildTrayMenu()
{
    trayMenu_ = new QMenu(winObj);
    QObject::connect(trayMenu_->addAction(plainMenuText(tx(STR_TX_Tray_OpenWindow))), &QAction::triggered,
                     trayMenu_, [this] {
                         if (!win)
                             postInput({WinInput::Uniconify});
                     });
    QObject::connect(trayMenu_->addAction(plainMenuText(menuLabel(STR_TX_Menu_Settings))),
                     &QAction::triggered, trayMenu_, [this] {
                         // Posts the same record as the window's own menu item, so both take one
                         // path through dispatchInput.
                         postInput({WinInput::Menu, MENU_SETTINGS, ITEM_PREFS});
                     });
    trayMenu_->addSeparator();
    QObject::connect(trayMenu_->addAction(plainMenuText(menuLabel(STR_TX_Menu_Quit))), &QAction::triggered,
                     trayMenu_, [this] {
                         postInput({WinInput::Menu, MENU_PROJECT, ITEM_QUIT});
                     });
    appPort->setContextMenu(trayMenu_);
    // Installed on the application because the icon's internal widget is not accessible; the
    // filter therefore sees every object's events and has to pick out its own.
    qApp->installEventFilter(new TrayDoubleRightClick(trayMenu_));
}

bool myGUI::CreateAllWinObjects()
{
    // A repeated call leaves the existing window and picture list untouched.
    if (winObj)
        return true;
    bilderListe.clear();
    gaugeText[0] = '\0';

    winObj = new MainWindow(*this);
    buildMenus();
    buildGadgets();
    if (!rootLayout) {
        DisplayRequester(2, "%s", tx(STR_TX_Err_Endprogram), tx(STR_TX_Err_GuiCantCreated));
        return false;
    }
    createThumbnails();
    winObj->setCentralWidget(rootLayout);
    winObj->setWindowTitle(QStringLiteral("Bildfuchs"));
    winObj->setWindowIconText(QStringLiteral("Bildfuchs"));

    // The icon that stands for the iconified window.
    appPort = new QSystemTrayIcon(winObj);
    appPort->setToolTip(QStringLiteral("Bildfuchs"));
    QObject::connect(appPort, &QSystemTrayIcon::activated, winObj,
                     [this](QSystemTrayIcon::ActivationReason why) {
                         // A right click is left out here because the context menu answers it.
                         if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                             postInput({WinInput::Uniconify});
                     });
    buildTrayMenu();
    const QString iconFile = findIconFile();
    hasIcon_ = !iconFile.isEmpty();
    if (hasIcon_) {
        // No stored icon position on this platform: the icon is always placed freely.
        trace("overwrite appicon pos from icon file: %ld , %ld\n", 0L, 0L);
        const QIcon icon = iconFrom(iconFile);
        winObj->setWindowIcon(icon);
        appPort->setIcon(icon);
    }

    inputFilter_ = std::make_unique<MainInputFilter>(*this);
    qApp->installEventFilter(inputFilter_.get());
    return winObj != nullptr;
}

// rungui also calls this after a failed CreateAllWinObjects, so the filter and the window are
// tested before use.
void myGUI::DestroyAllWinObjects()
{
    if (inputFilter_) {
        qApp->removeEventFilter(inputFilter_.get());
        inputFilter_.reset();
    }
    // The getters read the gadgets only while these exist. After the delete they would return the
    // old members, and changes made in the window would be lost.
    if (winObj) {
        // keep what the gadgets show for the code that runs without a window
        campathValue = getCamDrawer();
        downloadpathValue = getDownloadDrawer();
        delpicValue = getDelpic();
        // the window owns every gadget, layout, menu and the icon: each pointer to them,
        // and win, turns null with it
        delete winObj.data();
    }
    destroyThumbnails();
    // The model goes after the view that shows it and before FreigebenListe, because it points
    // into bilderListe.
    listModel.reset();
    for (int& c : columnInfo)
        c = 0;
    sigMask = 0;
    iconified_ = false;
    heldPlacement_.reset();
    recentre_ = false;
    // A setBusy(false) that arrives after this finds zero and returns, so the depth cannot become
    // negative.
    busyDepth_ = 0;
    helpOn_ = true;
    FreigebenListe();
}
