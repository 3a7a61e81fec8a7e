// The modal preferences dialog: builds its gadgets once, copies the record in and out and
// runs its own wait until the user accepts or cancels.
#include "ui/prefs/myPrefs.h"

#include <algorithm>
#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/drawerfield.h"
#include "ui/window/myGUI.h"
#include "platform/paths.h"

namespace {

// The dialog's gadgets: the five fields it shares with the main window report the main
// window's identifiers (GAD_CAMPATH ... GAD_DELPIC), its own follow them.
enum : int {
    GID_SELECT = GAD_DELPIC + 1,
    GID_WINPOS,
    GID_WINSIZE,
    GID_USE,
    GID_CANCEL,
};

// Without a close button; Escape and a close request from the window manager count as a
// press of "_Abbrechen".
class PrefsDialog : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> onCancel;
    void reject() override
    {
        if (onCancel)
            onCancel();
    }
};

// "_Speichern" -> "&Speichern" (a literal "&" is doubled).
QString mnemonic(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const qsizetype at = s.indexOf(QLatin1Char('_'));
    if (at >= 0)
        s[at] = QLatin1Char('&');
    return s;
}

QString qtx(const TextEntry& e)
{
    return QString::fromUtf8(tx(e));
}

QComboBox* makeChooser(const char* const* labels, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const char* const* l = labels; *l; ++l)
        box->addItem(QString::fromUtf8(*l));
    box->setCurrentIndex(0);
    return box;
}

// A mode value from the record as a chooser position; values the chooser does not offer
// show its first entry.
int chooserIndex(long value, const QComboBox* box)
{
    return value >= 0 && value < box->count() ? int(value) : 0;
}

long chooserValue(const QComboBox* box)
{
    return box->currentIndex() < 0 ? 0 : box->currentIndex();
}

} // namespace

bool myPrefs::CreateAllWinObjects()
{
    if (w_.winObj)
        return true;
    if (!haveWidgetApplication())
        return false;

    selectLabels[0] = tx(STR_TX_SelectNone);
    selectLabels[1] = tx(STR_TX_SelectAll);
    selectLabels[2] = tx(STR_TX_Date_Today);
    selectLabels[3] = tx(STR_TX_Date_Yesterday);
    selectLabels[4] = nullptr;
    winposLabels[0] = tx(STR_TX_WinposCenter);
    winposLabels[1] = tx(STR_TX_WinposLefttop);
    winposLabels[2] = tx(STR_TX_WinposSave);
    winposLabels[3] = nullptr;
    winsizeLabels[0] = tx(STR_TX_WinsizeAuto);
    winsizeLabels[1] = tx(STR_TX_WinsizeSave);
    winsizeLabels[2] = nullptr;

    auto* dlg = new PrefsDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dlg->setWindowTitle(qtx(STR_TX_PrefsWindowTitle));
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->onCancel = [this] { postInput(GID_CANCEL); };

    w_.gadCampath = new DrawerField(qtx(STR_TX_Titel_Kamera), dlg);
    // typed as NAME:folder while the card is not there, or chosen from the mounted card
    w_.gadCampath->setTypable(true);
    w_.gadDownloadpath = new DrawerField(qtx(STR_TX_Titel_Download), dlg, DrawerField::Kind::Local);
    w_.gadPrefix = new QLineEdit(dlg);
    w_.gadPrefix->setMaxLength(3);
    // Printable ASCII without the path separators: a prefix always fits its 3 bytes and
    // never turns a target name into a path.
    w_.gadPrefix->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[ -.0-9;-~]{0,3}")), w_.gadPrefix));
    w_.gadOffset = new QSpinBox(dlg);
    w_.gadOffset->setRange(-9999, 9999);
    w_.gadDelpic = new QCheckBox(qtx(STR_TX_Gad_Delpic), dlg);
    w_.gadSelect = makeChooser(selectLabels, dlg);
    w_.gadWinpos = makeChooser(winposLabels, dlg);
    w_.gadWinsize = makeChooser(winsizeLabels, dlg);
    w_.gadUse = new QPushButton(mnemonic(tx(STR_TX_Gad_Use)), dlg);
    w_.gadCancel = new QPushButton(mnemonic(tx(STR_TX_Gad_Cancel)), dlg);

    auto* defaults = new QGroupBox(qtx(STR_TX_Gad_DefaultGroup), dlg);
    auto* defaultsForm = new QFormLayout(defaults);
    defaultsForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    defaultsForm->addRow(qtx(STR_TX_Gad_Kamera), w_.gadCampath);
    defaultsForm->addRow(qtx(STR_TX_Gad_Download), w_.gadDownloadpath);
    defaultsForm->addRow(qtx(STR_TX_Gad_Prefix), w_.gadPrefix);
    defaultsForm->addRow(qtx(STR_TX_Gad_Offset), w_.gadOffset);
    defaultsForm->addRow(QStringLiteral(" "), w_.gadDelpic);
    defaultsForm->addRow(qtx(STR_TX_Gad_Select), w_.gadSelect);

    auto* windata = new QGroupBox(qtx(STR_TX_Gad_WindataGroup), dlg);
    auto* windataForm = new QFormLayout(windata);
    windataForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    windataForm->addRow(qtx(STR_TX_Gad_Winpos), w_.gadWinpos);
    windataForm->addRow(qtx(STR_TX_Gad_Winsize), w_.gadWinsize);

    // Both groups share one label column; the short fields keep their natural width.
    int labelWidth = 0;
    for (QFormLayout* form : {defaultsForm, windataForm})
        for (int r = 0; r < form->rowCount(); ++r)
            if (QWidget* l = form->itemAt(r, QFormLayout::LabelRole)->widget())
                labelWidth = std::max(labelWidth, l->sizeHint().width());
    for (QFormLayout* form : {defaultsForm, windataForm})
        for (int r = 0; r < form->rowCount(); ++r)
            if (QWidget* l = form->itemAt(r, QFormLayout::LabelRole)->widget())
                l->setMinimumWidth(labelWidth);
    w_.gadPrefix->setFixedWidth(w_.gadPrefix->fontMetrics().horizontalAdvance(QStringLiteral("MMMMM")) + 12);
    w_.gadOffset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    w_.spacer1 = new QWidget(dlg);
    w_.spacer1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    w_.spacer2 = new QWidget(dlg);
    w_.spacer2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(w_.gadUse);
    buttons->addWidget(w_.spacer2, 1);
    buttons->addWidget(w_.gadCancel);

    w_.rootLayout = new QVBoxLayout;
    w_.rootLayout->addWidget(defaults);
    w_.rootLayout->addWidget(windata);
    w_.rootLayout->addWidget(w_.spacer1, 1);
    w_.rootLayout->addLayout(buttons);
    w_.outerLayout = new QVBoxLayout(dlg);
    w_.outerLayout->addLayout(w_.rootLayout);

    QObject::connect(w_.gadCampath, &DrawerField::released, dlg, [this] { postInput(GAD_CAMPATH); });
    QObject::connect(w_.gadDownloadpath, &DrawerField::released, dlg,
                     [this] { postInput(GAD_DOWNLOADPATH); });
    QObject::connect(w_.gadUse, &QPushButton::clicked, dlg, [this] { postInput(GID_USE); });
    QObject::connect(w_.gadCancel, &QPushButton::clicked, dlg, [this] { postInput(GID_CANCEL); });

    w_.winObj = dlg;
    return w_.winObj != nullptr;
}

// Widgets can only be deleted while the application object exists; deleting the dialog
// takes its gadgets and layouts with it. At program end after the application, the dialog
// is left as it is and only let go, all of it at once.
void myPrefs::DestroyAllWinObjects()
{
    if (w_.winObj && haveWidgetApplication())
        delete w_.winObj.data();
    w_ = Widgets{};
    sigMask = 0;
    pendingIds_.clear();
}

// Over the inner area of the main window; centred on the screen while there is none.
void myPrefs::ShowWin()
{
    if (!w_.winObj)
        return;
    const QSize least = w_.winObj->minimumSizeHint().expandedTo(w_.winObj->sizeHint());
    if (QWidget* main = gb_GUI.getWin()) {
        const QRect inner = main->geometry();
        const QSize frame = main->frameGeometry().size() - main->geometry().size();
        w_.winObj->resize((inner.size() - frame).expandedTo(least));
        w_.winObj->move(inner.topLeft());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        w_.winObj->resize(least);
        const QRect avail = screen->availableGeometry();
        w_.winObj->move(avail.center() - QPoint(least.width() / 2, least.height() / 2));
    }
    if (QWidget* main = gb_GUI.getWin()) {
        // belongs to the main window for the window manager, without being its child
        w_.winObj->winId();
        if (w_.winObj->windowHandle() && main->windowHandle())
            w_.winObj->windowHandle()->setTransientParent(main->windowHandle());
    }
    w_.winObj->show();
    w_.winObj->raise();
    w_.winObj->activateWindow();
    if (!w_.winObj->isVisible())
        return;
    w_.window = w_.winObj;
    sigMask = 1;
}

void myPrefs::CloseWin()
{
    if (w_.window)
        w_.window->hide();
    w_.window = nullptr;
    sigMask = 0;
}

void myPrefs::SetupGUI()
{
    if (!w_.winObj)
        return;
    w_.gadCampath->setDrawer(QString::fromUtf8(data.campath));
    w_.gadDownloadpath->setDrawer(QString::fromUtf8(data.downloadpath));
    w_.gadPrefix->setText(QString::fromUtf8(data.prefix));
    w_.gadOffset->setValue(data.offset);
    w_.gadDelpic->setChecked(data.delpic != 0);
    w_.gadSelect->setCurrentIndex(chooserIndex(data.select, w_.gadSelect));
    w_.gadWinpos->setCurrentIndex(chooserIndex(data.winpos, w_.gadWinpos));
    w_.gadWinsize->setCurrentIndex(chooserIndex(data.winsize, w_.gadWinsize));
}

void myPrefs::ReadoutGUI()
{
    if (!w_.winObj)
        return;
    // A drawer whose name does not fit its field keeps the value held so far.
    const QByteArray cam = w_.gadCampath->drawer().toUtf8();
    const char* name = VolumeName(cam.constData());
    if (*name || cam.isEmpty())
        platform::copyBounded(data.campath, name, sizeof data.campath);
    const QByteArray download = w_.gadDownloadpath->drawer().toUtf8();
    name = VolumeName(download.constData());
    if (*name || download.isEmpty())
        platform::copyBounded(data.downloadpath, name, sizeof data.downloadpath);
    platform::copyBounded(data.prefix, w_.gadPrefix->text().toUtf8().constData(), sizeof data.prefix);
    data.offset = w_.gadOffset->value();
    data.delpic = w_.gadDelpic->isChecked() ? 1 : 0;
    data.select = static_cast<uint8_t>(chooserValue(w_.gadSelect));
    data.winpos = static_cast<int32_t>(chooserValue(w_.gadWinpos));
    data.winsize = static_cast<int32_t>(chooserValue(w_.gadWinsize));
}

void myPrefs::postInput(int id)
{
    pendingIds_.push_back(id);
    if (loop_)
        loop_->quit();
}

void myPrefs::breakSignal()
{
    if (!w_.window)
        return;
    breakSeen_ = true;
    if (loop_)
        loop_->quit();
}

// Every input waiting at the call is handled, also after a decision: a cancel behind an
// accepted save ends as a cancel.
signed char myPrefs::HandleWinMsg(signed char state)
{
    while (!pendingIds_.empty()) {
        const int id = pendingIds_.front();
        pendingIds_.erase(pendingIds_.begin());
        switch (id) {
        case GAD_CAMPATH:
            w_.gadCampath->request();
            break;
        case GAD_DOWNLOADPATH:
            w_.gadDownloadpath->request();
            break;
        case GID_USE:
            if (checkEingabe()) {
                state = 0;
                checkedAccept_ = true;
            }
            break;
        case GID_CANCEL:
            state = -1;
            checkedAccept_ = false;
            break;
        default:
            break;
        }
    }
    return state;
}

bool myPrefs::runPrefs()
{
    if (!w_.winObj)
        CreateAllWinObjects();
    if (!w_.winObj) {
        DisplayRequester(2, "%s", tx(STR_TX_Ok), tx(STR_TX_Err_PrefsCantCreated));
        return false;
    }
    pendingIds_.clear();
    breakSeen_ = false;
    checkedAccept_ = false;
    ShowWin();
    if (!w_.window) {
        // A window that cannot open would leave nothing to wait for.
        CloseWin();
        DisplayRequester(2, "%s", tx(STR_TX_Ok), tx(STR_TX_Err_PrefsCantCreated));
        return false;
    }
    SetupGUI();

    signed char state = 1;
    QEventLoop loop;
    loop_ = &loop;
    while (state > 0) {
        if (pendingIds_.empty() && !breakSeen_)
            loop.exec();
        if (!pendingIds_.empty())
            state = HandleWinMsg(state);
        if (breakSeen_)
            state = 0;
    }
    loop_ = nullptr;

    if (state == 0)
        ReadoutGUI();
    CloseWin();
    pendingIds_.clear();
    breakSeen_ = false;
    // What passed the input check is written at once; values taken by a break without the
    // check stay in memory only.
    if (state == 0 && checkedAccept_) {
        noteChanged();
        Save();
    }
    checkedAccept_ = false;
    return state == 0;
}
