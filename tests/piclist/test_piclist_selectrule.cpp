// The selection rules: which entries take part and what each action does to their ticks.
#include <string>
#include <vector>

#include <QtTest>

#include "piclist/selectrule.h"

namespace {

// Runs applySelectRule on a small list and checks the ticks it leaves behind. A test fills the
// shared list with put, applies one action with select, then reads the ticks through the pointer
// put returned or row by row. init and cleanup empty the list around each test function, and
// oneEntry empties it again before each of its cases, because put adds to whatever is there.
// oneEntry crosses every data row with a table of actions, while swapFourJpegs and emptyList cover
// several entries and none.
const char* const TODAY = "Heute";
const char* const YESTERDAY = "Gestern";

BilderListe list;

// The list takes over the entry. The returned pointer only refers to it and must not be used after
// the next list.clear().
PicEntry* put(const char* name, const char* date, bool checked)
{
    auto e = std::make_unique<PicEntry>();
    e->text[COL_NAME] = name;
    e->text[COL_DATE] = date;
    e->checked = checked;
    return list.insertSorted(std::move(e));
}

void select(SELaction action)
{
    // The word for yesterday goes in before the word for today. Both are plain strings, so
    // swapping them would still compile.
    applySelectRule(list, action, YESTERDAY, TODAY);
}

} // namespace

class TestPiclistSelectRule : public QObject {
    Q_OBJECT
private slots:
    void init() { list.clear(); }
    void cleanup() { list.clear(); }

    // One entry, every action, ticked before or not: the expected tick after the action.
    void oneEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        // True when the entry takes part in selection. The rows expect this for twelve-character
        // names ending in .JPG in any letter case: IMG_12345.JPG has 13 characters and IMG_123.JPG
        // has 11, so both stay untouched even though their dates match.
        QTest::addColumn<bool>("jpeg");
        const char* heute = TODAY;
        const char* gestern = YESTERDAY;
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
        // Case is ignored, so the HEUTE row expects the same ticks as Heute. For 2025-12-24 both
        // flags are false, and the two date actions must leave an unticked entry unticked.
        const bool isToday = date.compare(TODAY, Qt::CaseInsensitive) == 0;
        const bool isYesterday = date.compare(YESTERDAY, Qt::CaseInsensitive) == 0;
        struct Case {
            long action;
            bool before, after;
        };
        // The date actions only add ticks, so a ticked entry stays ticked whatever its date. The
        // values 0, 6 and -1 must change nothing.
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
            list.clear();
            PicEntry* e = put(name.toUtf8().constData(), date.toUtf8().constData(), c.before);
            select(static_cast<SELaction>(c.action));
            // An entry that takes no part keeps its earlier tick under every action, even SEL_all
            // and SEL_none.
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
        select(SEL_swap);
        std::vector<bool> ticks;
        for (size_t i = 0; i < list.size(); ++i)
            ticks.push_back(list.at(i)->checked);
        // Read in list order: the four pictures go from true, false, false, false to the opposite,
        // and the fifth value is the video, still ticked.
        QCOMPARE(ticks, (std::vector<bool>{false, true, true, true, true}));
        QVERIFY(video->checked);
    }

    void emptyList()
    {
        for (long a : {0L, 1L, 2L, 3L, 4L, 5L})
            select(static_cast<SELaction>(a));
        QVERIFY(list.empty());
    }
};

QTEST_APPLESS_MAIN(TestPiclistSelectRule)
#include "test_piclist_selectrule.moc"
