// The selection rules: which entries take part and what each action does to their ticks.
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

    // One entry, every action, ticked before or not: the expected tick after the action.
    void oneEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("jpeg");
        const char* heute = tx(STR_TX_Date_Today);
        const char* gestern = tx(STR_TX_Date_Yesterday);
        QTest::newRow("IMG_1234.JPG today") << "IMG_1234.JPG" << heute << true;
        QTest::newRow("img_1234.jpg yesterday") << "img_1234.jpg" << gestern << true;
        QTest::newRow("Img_1234.jPg older") << "Img_1234.jPg"
                                            << "2025-12-24" << true;
        QTest::newRow("IMG_1234.JPG upper-case word") << "IMG_1234.JPG"
                                                      << "HEUTE" << true;
        QTest::newRow("IMG_12345.JPG") << "IMG_12345.JPG" << heute << false;
        QTest::newRow("IMG_1234.JPEG") << "IMG_1234.JPEG" << heute << false;
        QTest::newRow("MVI_1234.MOV") << "MVI_1234.MOV" << heute << false;
        QTest::newRow("IMG_1234.CR2") << "IMG_1234.CR2" << gestern << false;
        QTest::newRow("A.JPG") << "A.JPG" << heute << false;
        QTest::newRow("IMG_123.JPG") << "IMG_123.JPG" << gestern << false;
        QTest::newRow(".JPG alone") << ".JPG" << heute << false;
        QTest::newRow("empty name") << "" << heute << false;
    }
    void oneEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, date);
        QFETCH(bool, jpeg);
        const bool isToday = date.compare(tx(STR_TX_Date_Today), Qt::CaseInsensitive) == 0;
        const bool isYesterday = date.compare(tx(STR_TX_Date_Yesterday), Qt::CaseInsensitive) == 0;
        struct Case {
            long action;
            bool before, after;
        };
        const std::vector<Case> cases = {
            {SEL_all, false, true},
            {SEL_all, true, true},
            {SEL_none, true, false},
            {SEL_none, false, false},
            {SEL_swap, true, false},
            {SEL_swap, false, true},
            {SEL_today, false, isToday},
            {SEL_today, true, true},
            {SEL_yesterday, false, isYesterday},
            {SEL_yesterday, true, true},
            {0, true, true},
            {0, false, false},
            {6, true, true},
            {-1, false, false},
        };
        for (const Case& c : cases) {
            gb_GUI.FreigebenListe();
            PicEntry* e = put(name.toUtf8().constData(), date.toUtf8().constData(), c.before);
            gb_GUI.doSelect(static_cast<SELaction>(c.action));
            const bool expected = jpeg ? c.after : c.before;
            QVERIFY2(e->checked == expected,
                     qPrintable(QString("action %1, ticked before %2").arg(c.action).arg(c.before)));
            QCOMPARE(e->text[COL_DATE], date.toStdString()); // texts never change
        }
    }

    void swapFourJpegs()
    {
        put("IMG_0001.JPG", "2025-12-24", true);
        put("IMG_0002.JPG", "2025-12-24", false);
        put("IMG_0003.JPG", "2025-12-24", false);
        put("IMG_0004.JPG", "2025-12-24", false);
        PicEntry* video = put("MVI_0005.MOV", "2025-12-24", true);
        gb_GUI.doSelect(SEL_swap);
        std::vector<bool> ticks;
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            ticks.push_back(gb_GUI.liste().at(i)->checked);
        QCOMPARE(ticks, (std::vector<bool>{false, true, true, true, true}));
        QVERIFY(video->checked);
    }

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

    void emptyList()
    {
        for (long a : {0L, 1L, 2L, 3L, 4L, 5L})
            gb_GUI.doSelect(static_cast<SELaction>(a));
        QVERIFY(gb_GUI.liste().empty());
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
