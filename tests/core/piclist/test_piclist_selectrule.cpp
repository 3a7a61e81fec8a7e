// The selection rules: which entries take part, what each action does to their ticks, and
// the pictures of one shot (a RAW with its JPEG) ticked together.
#include <cstdio>
#include <string>
#include <vector>

#include <QtTest>

#include "core/piclist/selectrule.h"
#include "support/allocationhooks.h"

namespace {

// Fills one list of picture entries, lets applySelectRule change their ticks and compares these
// with the expected ones. The list is shared by all tests, so init and cleanup empty it around
// each run. What counts as today's or yesterday's is decided by an entry's date text alone,
// matched with these two words, which go along in each call. Where a test applies several rules in
// a row, each starts from the ticks the one before has left, so their order matters.
const char* const TODAY = "Heute";
const char* const YESTERDAY = "Gestern";

// Entries are handed over to the list, so the pointers that put returns must not be used after
// clear().
BilderListe list;

// Makes an entry and sorts it into the list, so its position follows from the order of the list
// and not from the order of the calls. The pointer returned is only for looking at the entry or
// changing its marks.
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
    // Yesterday's word comes before today's; both are plain strings, so swapped arguments would
    // compile. A failing QVERIFY leaves only this helper: the calling test is marked as failed but
    // runs on.
    QVERIFY(applySelectRule(list, action, YESTERDAY, TODAY));
}

// The ticks of the list in its order, "1" ticked, "0" not.
QString ticks()
{
    QString out;
    for (size_t i = 0; i < list.size(); ++i)
        out += list.at(i)->checked ? '1' : '0';
    return out;
}

} // namespace

class TestPiclistSelectRule : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function and before each row of a table, so no row sees
    // the entries of the one before.
    void init() { list.clear(); }
    void cleanup() { list.clear(); }

    // One entry, every action, ticked before or not: the expected tick after the action.
    void oneEntry_data()
    {
        // takesPart says only whether rules may touch the entry. The expected tick is worked out
        // in oneEntry from the action and the date, so one row serves all actions.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("takesPart");
        const char* heute = TODAY;
        const char* gestern = YESTERDAY;
        QTest::newRow("IMG_1234.JPG today") << "IMG_1234.JPG" << heute << true;
        QTest::newRow("img_1234.jpg yesterday") << "img_1234.jpg" << gestern << true;
        // A date that is neither of the two words: the rules for today and yesterday must leave
        // the entry unticked.
        QTest::newRow("Img_1234.jPg older") << "Img_1234.jPg"
                                            << "2025-12-24" << true;
        // The date word is matched without regard to case, so "HEUTE" counts as "Heute".
        QTest::newRow("IMG_1234.JPG upper-case word") << "IMG_1234.JPG"
                                                      << "HEUTE" << true;
        // Every picture and video, whatever its name is like.
        QTest::newRow("IMG_12345.JPG") << "IMG_12345.JPG" << heute << true;
        QTest::newRow("IMG_1234.JPEG") << "IMG_1234.JPEG" << heute << true;
        QTest::newRow("MVI_1234.MOV") << "MVI_1234.MOV" << heute << true;
        QTest::newRow("IMG_1234.CR2") << "IMG_1234.CR2" << gestern << true;
        QTest::newRow("A.JPG") << "A.JPG" << heute << true;
        QTest::newRow("IMG_123.JPG") << "IMG_123.JPG" << gestern << true;
        QTest::newRow("phone picture") << "PXL_20261230_101010123.jpg" << heute << true;
        QTest::newRow("phone HEIC") << "IMG_20261231_120000.heic" << gestern << true;
        QTest::newRow("phone video") << "PXL_20261230_101010123.mp4" << heute << true;
        QTest::newRow("short clip name") << "C0001.MP4" << heute << true;
        QTest::newRow("action camera's small copy") << "GL010001.LRV" << heute << true;
        QTest::newRow("DNG") << "IMG_0001.dng"
                             << "2025-12-24" << true;
        QTest::newRow("in another folder") << "101CANON/IMG_0001.JPG" << heute << true;
        // Sidecars, sound and every other file: never.
        QTest::newRow("NOTES.TXT") << "NOTES.TXT" << heute << false;
        QTest::newRow("IMG_0001.XMP") << "IMG_0001.XMP" << heute << false;
        QTest::newRow("IMG_0001.THM") << "IMG_0001.THM" << gestern << false;
        QTest::newRow("IMG_0001.AAE") << "IMG_0001.AAE" << heute << false;
        QTest::newRow("IMG_0001.WAV") << "IMG_0001.WAV" << heute << false;
        QTest::newRow("IMG_1234.JPG.bak") << "IMG_1234.JPG.bak" << heute << false;
        QTest::newRow("no extension") << "IMG_1234" << heute << false;
        // Ends in .JPG like a picture, but the leading dot makes it a hidden name, which takes no
        // part.
        QTest::newRow("hidden") << "._IMG_0001.JPG" << heute << false;
        QTest::newRow(".JPG alone") << ".JPG" << heute << false;
        QTest::newRow("empty name") << "" << heute << false;
    }
    void oneEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, date);
        QFETCH(bool, takesPart);
        // The comparison ignores case, as the rule does; otherwise the "HEUTE" row would expect no
        // tick.
        const bool isToday = date.compare(TODAY, Qt::CaseInsensitive) == 0;
        const bool isYesterday = date.compare(YESTERDAY, Qt::CaseInsensitive) == 0;
        struct Case {
            // A plain number instead of SELaction, so the table can also hold values that are no
            // rule, such as 6 and -1.
            long action;
            bool before, after;
        };
        // Today and yesterday only add ticks: a picture of another date that was ticked stays
        // ticked. The actions 0, 6 and -1 change nothing. The after column counts only for entries
        // that take part.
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
            // init runs once per row, but a row goes through all these cases, so each case has to
            // start with an empty list itself.
            list.clear();
            PicEntry* e = put(name.toUtf8().constData(), date.toUtf8().constData(), c.before);
            select(static_cast<SELaction>(c.action));
            // An entry that takes no part must keep its tick under every action, also under all
            // and none.
            const bool expected = takesPart ? c.after : c.before;
            // The row's tag names only the picture, so the message adds which of the cases failed.
            QVERIFY2(e->checked == expected,
                     qPrintable(QString("action %1, ticked before %2").arg(c.action).arg(c.before)));
            QCOMPARE(e->text[COL_DATE], date.toStdString()); // texts never change
        }
    }

    // Four pictures of which one is ticked leave three ticked; the video takes part, a
    // ticked file of another kind keeps its tick.
    void swapFourPictures()
    {
        put("IMG_0001.JPG", "2025-12-24", true);
        put("IMG_0002.JPG", "2025-12-24", false);
        put("IMG_0003.JPEG", "2025-12-24", false);
        put("IMG_0004.HEIC", "2025-12-24", false);
        put("MVI_0005.MOV", "2025-12-24", true);
        put("NOTES.TXT", "2025-12-24", true);
        select(SEL_swap);
        // The ticks were "100011". The four pictures and the video flip one by one to "01110",
        // since no two of them share a stem, and the text file keeps its 1.
        QCOMPARE(ticks(), QString("011101"));
    }

    // The pictures of one shot under each rule. Each entry is "[*]NAME[@DATE]" (* ticked
    // before; the date 2025-12-24 unless given), in name order; after: the ticks afterwards.
    void shots_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("after");
        const QStringList pair{"IMG_0001.CR2", "IMG_0001.JPG"};
        QTest::newRow("all") << pair << int(SEL_all) << "11";
        QTest::newRow("none") << QStringList{"*IMG_0001.CR2", "*IMG_0001.JPG"} << int(SEL_none) << "00";
        // For a shot with a RAW and other pictures, swap looks only at the others: if one of them
        // is ticked, the whole shot is unticked, otherwise the whole shot is ticked.
        QTest::newRow("swap: the JPEG was ticked")
            << QStringList{"IMG_0001.CR2", "*IMG_0001.JPG"} << int(SEL_swap) << "00";
        // The tick of the RAW does not count here. The JPEG is unticked, so both become ticked.
        QTest::newRow("swap: only the RAW was ticked")
            << QStringList{"*IMG_0001.CR2", "IMG_0001.JPG"} << int(SEL_swap) << "11";
        QTest::newRow("swap: both ticked")
            << QStringList{"*IMG_0001.CR2", "*IMG_0001.JPG"} << int(SEL_swap) << "00";
        QTest::newRow("swap: neither ticked") << pair << int(SEL_swap) << "11";
        // A negative action means that shots applies the rule twice. The first swap finds the JPEG
        // unticked and gives "11", the second gives "00", which is the JPEG's first state but not
        // the RAW's.
        QTest::newRow("swap: twice gives the first state of the JPEG")
            << QStringList{"*IMG_0001.CR2", "IMG_0001.JPG"} << int(-SEL_swap) << "00";
        // With RAW pictures only, their own ticks decide: one ticked is enough to untick both.
        QTest::newRow("swap: RAW pictures alone, one ticked")
            << QStringList{"*IMG_0001.CR2", "IMG_0001.DNG"} << int(SEL_swap) << "00";
        // One ticked picture among those that are not RAW is enough, even though the HEIC is
        // unticked.
        QTest::newRow("swap: RAW, JPEG and HEIC, one of those ticked")
            << QStringList{"IMG_0001.CR2", "IMG_0001.HEIC", "*IMG_0001.JPG"} << int(SEL_swap) << "000";
        QTest::newRow("swap: HEIC and RAW")
            << QStringList{"IMG_0001.DNG", "*IMG_0001.HEIC"} << int(SEL_swap) << "00";
        // One picture with a matching date brings in the whole shot, whether it is the RAW as here
        // or the JPEG as in the next row.
        QTest::newRow("today: only the RAW is today's")
            << QStringList{"IMG_0001.CR2@Heute", "IMG_0001.JPG@Gestern"} << int(SEL_today) << "11";
        QTest::newRow("yesterday: only the JPEG is yesterday's")
            << QStringList{"IMG_0001.CR2@Heute", "IMG_0001.JPG@Gestern"} << int(SEL_yesterday) << "11";
        // The first shot has no picture of today and keeps its uneven "10"; the second is ticked
        // as a whole, "11".
        QTest::newRow("today: none of them, ticks kept")
            << QStringList{"*IMG_0001.CR2@Gestern", "IMG_0001.JPG@Gestern", "IMG_0002.CR2@Heute",
                           "IMG_0002.JPG@Heute"}
            << int(SEL_today) << "1011";
        // A value that is no rule does not even out a shot: RAW and JPEG keep their different
        // ticks.
        QTest::newRow("no rule") << QStringList{"*IMG_0001.CR2", "IMG_0001.JPG"} << 0 << "10";
        QTest::newRow("an unknown rule") << QStringList{"IMG_0001.CR2", "*IMG_0001.JPG"} << 99 << "01";
        QTest::newRow("case ignored")
            << QStringList{"IMG_0001.cr2", "*img_0001.JPG"} << int(SEL_swap) << "00";
        QTest::newRow("in one folder")
            << QStringList{"101CANON/IMG_0001.CR2", "*101CANON/IMG_0001.JPG"} << int(SEL_swap) << "00";
        // Not one shot: no RAW among them, another stem, other folders.
        QTest::newRow("JPEG and HEIC: each alone")
            << QStringList{"IMG_0001.HEIC", "*IMG_0001.JPG"} << int(SEL_swap) << "10";
        // The video has the same stem but is not part of the shot. RAW and JPEG go to "00" because
        // the JPEG was ticked, and the video flips on its own to 1.
        QTest::newRow("JPEG and its video: each alone")
            << QStringList{"IMG_0001.CR2", "*IMG_0001.JPG", "IMG_0001.MOV"} << int(SEL_swap) << "001";
        // Without a common folder each picture flips alone, 0 to 1 and 1 to 0.
        QTest::newRow("two folders") << QStringList{"100CANON/IMG_0001.CR2", "*101CANON/IMG_0001.JPG"}
                                     << int(SEL_swap) << "10";
        QTest::newRow("camera folder and another")
            << QStringList{"*101CANON/IMG_0001.JPG", "IMG_0001.CR2"} << int(SEL_swap) << "01";
        QTest::newRow("folders spelled otherwise")
            << QStringList{"a/IMG_0001.CR2", "*A/IMG_0001.JPG"} << int(SEL_swap) << "10";
        QTest::newRow("today: other folder's JPEG")
            << QStringList{"100CANON/IMG_0001.CR2@Gestern", "101CANON/IMG_0001.JPG@Heute"} << int(SEL_today)
            << "01";
        // The pictures of a shot need not lie next to each other in the name order.
        QTest::newRow("apart in the list")
            << QStringList{"IMG_0001.CR2", "IMG_0001.CR2.JPG", "*IMG_0001.JPG", "IMG_00010.JPG"}
            << int(SEL_swap) << "0101";
        // "A/" sorts between the two names in "a/" but is another folder. The shot in "a/" is
        // unticked because its JPEG was ticked, and the CR3 flips on its own, hence "010".
        QTest::newRow("apart, folders of one spelling each")
            << QStringList{"a/IMG_0001.CR2", "A/IMG_0001.CR3", "*a/IMG_0001.JPG"} << int(SEL_swap) << "010";
        // "IMG_0001.CR2.JPG" has the stem "IMG_0001.CR2" and lies between the RAW and its JPEG.
        // The rule has to reach past it: positions 1 and 3 are ticked, 2 and 4 stay as they are.
        QTest::newRow("apart, today")
            << QStringList{"IMG_0001.CR2@Heute", "IMG_0001.CR2.JPG", "IMG_0001.JPG", "IMG_00010.JPG"}
            << int(SEL_today) << "1010";
        // A sidecar or other file in the list is left alone, also beside its shot.
        QTest::newRow("sidecar beside its shot, all")
            << QStringList{"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0001.XMP"} << int(SEL_all) << "110";
        // The shot goes to "00" while the sidecar keeps its 1, so it neither follows the shot nor
        // decides for it.
        QTest::newRow("sidecar beside its shot, swap")
            << QStringList{"IMG_0001.CR2", "*IMG_0001.JPG", "*IMG_0001.XMP"} << int(SEL_swap) << "001";
        // New ones (! marks a picture already downloaded): ticked, the downloaded unticked,
        // a sidecar left alone; a shot is new when any of its pictures is.
        QTest::newRow("new: pictures and videos")
            << QStringList{"*!IMG_0001.JPG", "IMG_0002.JPG", "*IMG_0004.XMP", "IMG_0005.MOV", "!MVI_0003.MOV"}
            << int(SEL_new) << "01110";
        QTest::newRow("new: the RAW downloaded, its JPEG not")
            << QStringList{"!IMG_0001.CR2", "IMG_0001.JPG"} << int(SEL_new) << "11";
        // Unlike today and yesterday, this rule also takes ticks away: a shot whose pictures are
        // all downloaded ends unticked.
        QTest::newRow("new: the whole shot downloaded")
            << QStringList{"*!IMG_0001.CR2", "*!IMG_0001.JPG"} << int(SEL_new) << "00";
        QTest::newRow("new: nothing downloaded")
            << QStringList{"IMG_0001.CR2", "IMG_0002.JPG"} << int(SEL_new) << "11";
        // The sidecar has today's date and is still not ticked, because its kind is looked at as
        // well as its date.
        QTest::newRow("sidecar beside its shot, today")
            << QStringList{"IMG_0001.CR2@Heute", "IMG_0001.JPG", "IMG_0001.XMP@Heute"} << int(SEL_today)
            << "110";
    }
    void shots()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, action);
        QFETCH(QString, after);
        std::vector<PicEntry*> made;
        // Each text is copied, as the marks are cut off its front before the name is used.
        for (QString e : entries) {
            const bool ticked = e.startsWith('*');
            if (ticked)
                e.remove(0, 1);
            // Looked for after "*" has been removed, so a row must write "*!NAME"; in "!*NAME" the
            // star would stay in the name.
            const bool present = e.startsWith('!');
            if (present)
                e.remove(0, 1);
            const QStringList parts = e.split('@');
            made.push_back(put(parts[0].toUtf8().constData(),
                               parts.size() > 1 ? parts[1].toUtf8().constData() : "2025-12-24", ticked));
            made.back()->present = present;
        }
        // The expected ticks are read by position. A row whose names are not in the list's order
        // fails here, before its ticks could be compared with the wrong entries.
        for (size_t i = 0; i < made.size(); ++i)
            QCOMPARE(list.at(i), made[i]); // given in the list's order
        if (action < 0) {                  // the rule twice
            select(static_cast<SELaction>(-action));
            select(static_cast<SELaction>(-action));
        } else {
            select(static_cast<SELaction>(action));
        }
        QCOMPARE(ticks(), after);
    }

    // By hand each picture of a shot keeps its own tick; the next rule acts on them together.
    void byHandThenRule()
    {
        PicEntry* raw = put("IMG_0001.CR2", TODAY, false);
        PicEntry* jpeg = put("IMG_0001.JPG", TODAY, false);
        // Setting the tick directly runs no rule, so the RAW of the same shot stays unticked.
        jpeg->checked = true; // the list's check box
        QVERIFY(!raw->checked);
        // The JPEG is ticked, so the swap unticks the shot, RAW included.
        select(SEL_swap);
        QCOMPARE(ticks(), QString("00"));
        raw->checked = true;
        QCOMPARE(ticks(), QString("10"));
        // Both entries are dated today, so the JPEG gets its tick back and the RAW ticked by hand
        // keeps its own.
        select(SEL_today);
        QCOMPARE(ticks(), QString("11"));
    }

    // 50,000 entries: 12,500 shots of RAW and JPEG in each of two folders. Each rule ends
    // (in a few passes over the list) with every shot ticked together.
    void fiftyThousandEntries()
    {
        list.reserve(50000);
        char name[64];
        for (const char* folder : {"100CANON/", "101CANON/"}) {
            for (int shot = 0; shot < 12500; ++shot) {
                for (const char* ext : {"CR2", "JPG"}) {
                    // Five digits with leading zeros make the order of the names the order of the
                    // numbers. With CR2 before JPG and folder 100 before 101, each entry lands
                    // behind the one made before it, which shotTicks relies on.
                    std::snprintf(name, sizeof name, "%sIMG_%05d.%s", folder, shot, ext);
                    // The RAW of every third shot is today's, the JPEG of the next one.
                    const bool today = shot % 3 == (ext[0] == 'C' ? 0 : 1);
                    // This leaves three sorts of shots by the remainder of their number: 0 has
                    // today's RAW, 1 has today's JPEG and 2 has neither.
                    put(name, today ? TODAY : "2025-12-24", false);
                }
            }
        }
        QCOMPARE(list.size(), size_t(50000));
        select(SEL_today);
        auto shotTicks = [](auto&& expected) {
            for (size_t i = 0; i < list.size(); ++i) {
                // Two entries make a shot, and the remainder folds the second folder onto the
                // first: entry 25003 gives 12501 and so shot 1.
                const int shot = static_cast<int>(i / 2 % 12500);
                if (list.at(i)->checked != expected(shot))
                    return false;
            }
            return true;
        };
        QVERIFY(shotTicks([](int shot) { return shot % 3 != 2; }));
        select(SEL_swap);
        // The even ticks of each shot are turned round, which leaves only those with remainder 2
        // ticked.
        QVERIFY(shotTicks([](int shot) { return shot % 3 == 2; }));
        // No entry has yesterday's date, so this rule must leave the ticks of the swap untouched.
        select(SEL_yesterday);
        QVERIFY(shotTicks([](int shot) { return shot % 3 == 2; }));
        select(SEL_all);
        QVERIFY(shotTicks([](int) { return true; }));
        select(SEL_none);
        QVERIFY(shotTicks([](int) { return false; }));
    }

    // Without the memory to find the shots a rule changes no tick and says so.
    void noMemory()
    {
        put("IMG_0001.CR2", "2025-12-24", true);
        put("IMG_0001.JPG", TODAY, false);
        put("MVI_0002.MOV", TODAY, false);
        for (SELaction a : {SEL_swap, SEL_today, SEL_yesterday}) {
            testsupport::failNextNew = 1;
            const bool done = applySelectRule(list, a, YESTERDAY, TODAY);
            // Set back before anything is checked, since the checks and ticks() may need memory
            // themselves. For the same reason the result is first kept in a variable.
            testsupport::failNextNew = 0;
            QVERIFY(!done);
            // The tick is still where it was, so the next rule of the loop can start from the same
            // state. With memory, swap and today would each have given "111".
            QCOMPARE(ticks(), QString("100"));
        }
        // All and none need no memory.
        testsupport::failNextNew = 1;
        const bool done = applySelectRule(list, SEL_all, YESTERDAY, TODAY);
        testsupport::failNextNew = 0;
        QVERIFY(done);
        QCOMPARE(ticks(), QString("111"));
    }

    void emptyList()
    {
        // An empty list is no failure: select checks that the call reports success for each of
        // these numbers.
        for (long a : {0L, 1L, 2L, 3L, 4L, 5L})
            select(static_cast<SELaction>(a));
        QVERIFY(list.empty());
    }
};

QTEST_APPLESS_MAIN(TestPiclistSelectRule)
#include "test_piclist_selectrule.moc"
