// The selection rules on the window's list: the date words of the catalog, the view told of
// the new ticks.
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QtTest>

#include "frame/texts.h"
#include "gui/myGUI.h"
#include "piclist/piclistmodel.h"

namespace {

PicEntry* put(const char* name, const char* date, bool checked)
{
    auto e = std::make_unique<PicEntry>();
    e->text[COL_NAME] = name;
    e->text[COL_DATE] = date;
    e->checked = checked;
    return gb_GUI.liste().insertSorted(std::move(e));
}

} // namespace

class TestPiclistSelect : public QObject {
    Q_OBJECT
private slots:
    void init() { gb_GUI.FreigebenListe(); }
    void cleanup() { gb_GUI.FreigebenListe(); }

    // doSelect compares with the catalog's words for today and yesterday.
    void yesterdayAfterToday()
    {
        PicEntry* t = put("IMG_0001.JPG", tx(STR_TX_Date_Today), false);
        PicEntry* y = put("IMG_0002.JPG", tx(STR_TX_Date_Yesterday), false);
        PicEntry* old = put("IMG_0003.JPG", "2025-12-24", false);
        PicEntry* oldTicked = put("IMG_0004.JPG", "2025-12-23", true);
        PicEntry* video = put("MVI_0005.MOV", tx(STR_TX_Date_Today), false);
        gb_GUI.doSelect(SEL_today);
        QVERIFY(t->checked && !y->checked);
        gb_GUI.doSelect(SEL_yesterday);
        QVERIFY(t->checked && y->checked);
        QVERIFY(!old->checked);
        QVERIFY(oldTicked->checked); // only adds ticks
        QVERIFY(!video->checked);
    }

    // With the main window: the view is told of the new ticks and the highlight stays.
    void redrawAndHighlight()
    {
        if (!gb_GUI.CreateAllWinObjects() || !gb_GUI.model())
            QSKIP("the main window objects cannot be built here");
        gb_GUI.detachList();
        put("IMG_0001.JPG", "2025-12-24", false);
        PicEntry* second = put("IMG_0002.JPG", "2025-12-24", false);
        gb_GUI.attachList(true);
        gb_GUI.setHighlighted(second, false);
        QSignalSpy changed(gb_GUI.model(), &QAbstractItemModel::dataChanged);
        for (long a : {1L, 0L, 3L}) {
            changed.clear();
            gb_GUI.doSelect(static_cast<SELaction>(a));
            QVERIFY(changed.count() >= 1);
            QCOMPARE(gb_GUI.getHighlighted(), second);
        }
        QVERIFY(!second->checked);
        gb_GUI.detachList();
        gb_GUI.FreigebenListe();
        gb_GUI.attachList(true);
        gb_GUI.DestroyAllWinObjects();
    }
};

QTEST_MAIN(TestPiclistSelect)
#include "test_piclist_select.moc"
