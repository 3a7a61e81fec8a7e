// The selection rules on the window's list: the date words of the catalog, the view told of
// the new ticks.
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QtTest>

#include "core/frame/texts.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "support/allocationhooks.h"
#include "support/testsupport.h"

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
        PicEntry* notes = put("NOTES.TXT", tx(STR_TX_Date_Today), false);
        gb_GUI.doSelect(SEL_today);
        QVERIFY(t->checked && !y->checked);
        QVERIFY(video->checked);
        gb_GUI.doSelect(SEL_yesterday);
        QVERIFY(t->checked && y->checked);
        QVERIFY(!old->checked);
        QVERIFY(oldTicked->checked); // only adds ticks
        QVERIFY(!notes->checked);
    }

    // A RAW of today and its JPEG written just after midnight are ticked together.
    void shotAcrossMidnight()
    {
        PicEntry* raw = put("IMG_0001.CR2", tx(STR_TX_Date_Yesterday), false);
        PicEntry* jpeg = put("IMG_0001.JPG", tx(STR_TX_Date_Today), false);
        gb_GUI.doSelect(SEL_today);
        QVERIFY(raw->checked && jpeg->checked);
    }

    // Without the memory a rule needs, no tick changes and the user is told.
    void noMemory()
    {
        PicEntry* raw = put("IMG_0001.CR2", "2025-12-24", true);
        PicEntry* jpeg = put("IMG_0001.JPG", "2025-12-24", false);
        testsupport::RequesterRecorder rec;
        testsupport::failNextNew = 1;
        gb_GUI.doSelect(SEL_swap);
        testsupport::failNextNew = 0;
        QVERIFY(raw->checked && !jpeg->checked);
        QCOMPARE(rec.bodies(), std::vector<std::string>{tx(STR_TX_Err_NoMemListentry)});
        gb_GUI.doSelect(SEL_swap);
        QVERIFY(raw->checked && jpeg->checked);
        QCOMPARE(rec.seen.size(), size_t(1));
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
