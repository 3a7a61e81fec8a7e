// The picture list: name order, entries, release, the traces, no memory, and the model.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "ui/prefs/myPrefs.h"
#include "support/allocationhooks.h"
#include "support/testsupport.h"

// One allocation can be made to fail, to reach the no-memory path of entry creation.
using testsupport::failNextNew;

namespace {

// Collects what the program writes to standard output meanwhile.
class StdoutCapture {
public:
    // Sends descriptor 1 to a temporary file, so output through stdio and direct writes to the
    // descriptor both land there. The order matters: the file must be open before it has a
    // descriptor to redirect to.
    StdoutCapture()
    {
        file_.open();
        // Text still buffered from before belongs to the real output. Without this flush it would
        // be written to the file later and turn up in the captured text.
        std::fflush(stdout);
        // The copy keeps the real output reachable, because the next call closes descriptor 1 and
        // reuses its number.
        saved_ = dup(STDOUT_FILENO);
        dup2(file_.handle(), STDOUT_FILENO);
    }
    // Ends the capture and returns the text. It is to be called once per object, since it closes
    // the saved descriptor.
    std::string finish()
    {
        // Captured text may still sit in the stdio buffer. It has to reach the file before
        // descriptor 1 points back to the real output.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        return testsupport::readFile(file_.fileName().toStdString());
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

QStringList names(const BilderListe& list)
{
    QStringList out;
    for (size_t i = 0; i < list.size(); ++i)
        out << QString::fromStdString(list.at(i)->text[COL_NAME]);
    return out;
}

// Makes an entry in the global list in which only the name varies, so the name alone decides its
// place. The list owns the entry; the result is null if there was no memory for it.
PicEntry* add(const char* name)
{
    return gb_GUI.CreateEntry("2025-12-24", name, "4000 x 3000", "123", "2025-12-24");
}

// Builds an entry without gb_GUI, for tests that fill a list of their own. The caller owns it
// until it moves it into insertSorted().
std::unique_ptr<PicEntry> entryNamed(const char* name, const char* date = "2025-12-24")
{
    auto e = std::make_unique<PicEntry>();
    e->text[COL_NAME] = name;
    e->text[COL_DATE] = date;
    return e;
}

} // namespace

// The tests share the global gb_GUI and gb_Prefs. QtTest runs init() and cleanup() around each
// test function and each data row, so every one starts with an empty list, the prefix ABC and
// offset 0.
class TestPiclistEntries : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        gb_Debug = 0;
        gb_GUI.FreigebenListe();
        std::strcpy(gb_Prefs.GetData()->prefix, "ABC");
        gb_Prefs.GetData()->offset = 0;
    }
    void cleanup() { gb_GUI.FreigebenListe(); }

    void stricmp_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("case ignored") << "IMG_0001.JPG"
                                      << "img_0001.jpg" << 0;
        QTest::newRow("lower before upper") << "img_0002.jpg"
                                            << "IMG_0003.JPG" << -1;
        QTest::newRow("character order") << "IMG_10.JPG"
                                         << "IMG_9.JPG" << -1;
        QTest::newRow("prefix first") << "IMG"
                                      << "IMG_0001.JPG" << -1;
        // The underscore (0x5F) lies between the upper-case letters (A is 0x41) and the lower-case
        // ones (a is 0x61). It comes first only if letters are compared in lower case.
        QTest::newRow("underscore before letters") << "IMG_"
                                                   << "IMGA" << -1;
        QTest::newRow("empty") << ""
                               << "" << 0;
        // Bytes have to be compared as unsigned: 0xC3 is 195 and sorts after z (122). As a signed
        // char it would be -61 and sort before it.
        QTest::newRow("bytes above ASCII") << "IMG_\xC3\xA4"
                                           << "IMG_z" << 1;
    }
    void stricmp()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // Only the sign of the result counts, not its size, so the result is reduced to -1, 0 or
        // 1.
        auto sgn = [](int v) { return (v > 0) - (v < 0); };
        QCOMPARE(sgn(Stricmp(a.toUtf8().constData(), b.toUtf8().constData())), sign);
        // Swapping the arguments must turn the sign round, otherwise the order of the list would
        // depend on the order of arrival.
        QCOMPARE(sgn(Stricmp(b.toUtf8().constData(), a.toUtf8().constData())), -sign);
    }

    void order_data()
    {
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("single into empty") << QStringList{"IMG_0001.JPG"} << QStringList{"IMG_0001.JPG"};
        QTest::newRow("case ignored") << QStringList{"IMG_0003.JPG", "img_0002.jpg", "IMG_0001.JPG"}
                                      << QStringList{"IMG_0001.JPG", "img_0002.jpg", "IMG_0003.JPG"};
        QTest::newRow("head insert") << QStringList{"B.JPG", "C.JPG", "A.JPG"}
                                     << QStringList{"A.JPG", "B.JPG", "C.JPG"};
        // Digits are compared one by one and not as numbers: after the underscore 0 comes before 1
        // and 1 before 9, so IMG_10 stands before IMG_9.
        QTest::newRow("plain character order")
            << QStringList{"IMG_9.JPG", "IMG_0010.JPG", "IMG_10.JPG", "IMG_0009.JPG"}
            << QStringList{"IMG_0009.JPG", "IMG_0010.JPG", "IMG_10.JPG", "IMG_9.JPG"};
        QTest::newRow("equal names after existing ones")
            << QStringList{"IMG_0001.JPG", "img_0001.jpg", "A.JPG", "Img_0001.Jpg", "Z.JPG", "iMG_0001.jPG"}
            << QStringList{"A.JPG", "IMG_0001.JPG", "img_0001.jpg", "Img_0001.Jpg", "iMG_0001.jPG", "Z.JPG"};
        QTest::newRow("equal names inserted in the middle")
            << QStringList{"A", "C", "b", "B", "b"} << QStringList{"A", "b", "B", "b", "C"};
    }
    void order()
    {
        QFETCH(QStringList, inserted);
        QFETCH(QStringList, expected);
        for (const QString& n : inserted)
            QVERIFY(add(n.toUtf8().constData()));
        QCOMPARE(names(gb_GUI.liste()), expected);
        // Every entry can be found again, also among equal names.
        const BilderListe& l = gb_GUI.liste();
        for (size_t i = 0; i < l.size(); ++i) {
            // The position must be that of this very entry. A search that stopped at the first
            // equal name would fail in the rows with equal names.
            QCOMPARE(l.indexOf(l.at(i)), long(i));
            QCOMPARE(l.succ(l.at(i)), i + 1 < l.size() ? l.at(i + 1) : nullptr);
            QCOMPARE(l.pred(l.at(i)), i > 0 ? l.at(i - 1) : nullptr);
        }
    }

    // Many names in random order, some differing only in case or equal: the list ends in
    // the order of an independent reference (ASCII lower-case key, then arrival).
    void manyShuffledNames()
    {
        // The fixed seed lets a failing run be repeated with the same build.
        std::mt19937 rng(20261220);
        std::vector<std::string> arrived;
        // 10000 names share 4000 numbers, and case does not count, so at least 6000 arrivals
        // repeat an earlier key and test the order among equals.
        for (int i = 0; i < 10000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s_%04d.%s", (rng() % 2) ? "IMG" : "img", int(rng() % 4000),
                          (rng() % 3) ? "JPG" : "jpg");
            arrived.push_back(name);
        }
        for (const std::string& n : arrived)
            QVERIFY(add(n.c_str()));

        std::vector<std::pair<std::string, size_t>> reference;
        for (size_t i = 0; i < arrived.size(); ++i) {
            std::string key = arrived[i];
            for (char& c : key)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The arrival index makes each pair unique. std::sort does not keep the order of equal
            // elements, but here the index decides between equal keys.
            reference.emplace_back(key, i);
        }
        std::sort(reference.begin(), reference.end());
        const BilderListe& l = gb_GUI.liste();
        QCOMPARE(l.size(), arrived.size());
        for (size_t i = 0; i < l.size(); ++i)
            QCOMPARE(l.at(i)->text[COL_NAME], arrived[reference[i].second]);
    }

    void createEntry()
    {
        PicEntry* older = add("IMG_0002.JPG");
        // The tick on an entry already in the list must not carry over to the new one.
        older->checked = true;
        PicEntry* e = gb_GUI.CreateEntry("Heute", "IMG_0001.JPG", "4000 x 3000", "2345678", "2025-12-24");
        QVERIFY(e);
        QVERIFY(!e->checked);
        QCOMPARE(gb_GUI.liste().first(), e);
        QCOMPARE(e->text[COL_DATE], std::string("Heute"));
        QCOMPARE(e->text[COL_NAME], std::string("IMG_0001.JPG"));
        QCOMPARE(e->text[COL_PSIZE], std::string("4000 x 3000"));
        // The folder comes from the last argument and not from the shown date, which is "Heute"
        // here. In the file name the prefix ABC takes the place of IMG.
        QCOMPARE(e->text[COL_DEST], std::string("2025-12-24/ABC_0001.JPG"));
        QCOMPARE(e->text[COL_FSIZE], std::string("2345678"));
        QVERIFY(e->text[COL_TICK].empty());
        QVERIFY(e->text[COL_EMPTY].empty());
    }

    // The caller's buffers are overwritten after the call, so the test fails if an entry only
    // keeps pointers to them.
    void textsAreCopied()
    {
        char name[] = "IMG_0001.JPG";
        char date[] = "2025-12-24";
        PicEntry* e = gb_GUI.CreateEntry(date, name, "", "1", date);
        name[0] = 'X';
        date[0] = 'X';
        QCOMPARE(e->text[COL_NAME], std::string("IMG_0001.JPG"));
        QCOMPARE(e->text[COL_DATE], std::string("2025-12-24"));
    }

    void deleteAndRelease()
    {
        PicEntry* a = add("A.JPG");
        PicEntry* b = add("B.JPG");
        PicEntry* c = add("C.JPG");
        gb_GUI.DeleteEntry(b);
        QCOMPARE(gb_GUI.liste().size(), size_t(2));
        QCOMPARE(gb_GUI.liste().succ(a), c);
        // This entry lives on the stack, so DeleteEntry() must look it up in the list before it
        // releases anything.
        PicEntry stranger;
        gb_GUI.DeleteEntry(&stranger); // not in the list: nothing happens
        gb_GUI.DeleteEntry(nullptr);
        QCOMPARE(gb_GUI.liste().size(), size_t(2));
        gb_GUI.FreigebenListe();
        QVERIFY(gb_GUI.liste().empty());
        gb_GUI.FreigebenListe();
        QVERIFY(gb_GUI.liste().empty());
    }

    // The list keeps the longest text of each column, counted in characters, for the view's
    // column widths; removing entries keeps them, emptying the list forgets them.
    void longestTexts()
    {
        const BilderListe& l = gb_GUI.liste();
        QCOMPARE(l.longestText(COL_NAME), std::string());
        gb_GUI.CreateEntry("Heute", "B.JPG", "64 x 48", "1", "2025-12-24");
        PicEntry* longer =
            gb_GUI.CreateEntry("2025-12-23", "A_LONGER.JPG", "4000 x 3000", "123", "2025-12-23");
        gb_GUI.CreateEntry("Gestern", "C_SAME_LEN.JPG", "", "12", "2025-12-22");
        // six characters in twelve bytes are fewer than "Gestern"'s seven
        gb_GUI.CreateEntry("ÄÖÜäöü", "D.JPG", "", "4", "2025-12-21");
        // The umlaut text would win if bytes were counted, with 12 against the 10 of a full date.
        QCOMPARE(l.longestText(COL_DATE), std::string("2025-12-23"));
        QCOMPARE(l.longestText(COL_NAME), std::string("C_SAME_LEN.JPG"));
        QCOMPARE(l.longestText(COL_PSIZE), std::string("4000 x 3000"));
        QCOMPARE(l.longestText(COL_DEST), std::string("2025-12-22/ABC_SAME_LEN.JPG")); // kept whole
        QCOMPARE(l.longestText(COL_FSIZE), std::string("123"));
        QCOMPARE(l.longestText(COL_TICK), std::string());
        // PIC_COLUMNS is the number of columns and so one past the last valid index; such a column
        // gives an empty text.
        QCOMPARE(l.longestText(PIC_COLUMNS), std::string());
        // of equal lengths the first stays
        gb_GUI.CreateEntry("2025-12-20", "E.JPG", "", "456", "2025-12-20");
        QCOMPARE(l.longestText(COL_FSIZE), std::string("123"));
        gb_GUI.DeleteEntry(longer);
        // Only the deleted entry had this text. The maximum stays, so column widths do not shrink
        // when entries are removed.
        QCOMPARE(l.longestText(COL_PSIZE), std::string("4000 x 3000"));
        gb_GUI.FreigebenListe();
        QCOMPARE(l.longestText(COL_PSIZE), std::string());
        gb_GUI.CreateEntry("Heute", "F.JPG", "1 x 1", "7", "2025-12-24");
        // Five characters are enough now, because emptying the list also dropped the old maximum
        // of eleven.
        QCOMPARE(l.longestText(COL_PSIZE), std::string("1 x 1"));
    }

    void traces()
    {
        gb_Debug = 1;
        StdoutCapture out;
        PicEntry* e = gb_GUI.CreateEntry("Gestern", "IMG_0001.JPG", "640 x 480", "98765", "2025-12-23");
        gb_GUI.FreigebenListe();
        gb_GUI.FreigebenListe(); // an empty list prints nothing
        // Output is restored before the comparisons, so that QtTest's own messages are not
        // captured.
        std::string text = out.finish();
        gb_Debug = 0;
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "NODE $%lx angelegt <IMG_0001.JPG> Gestern 640 x 480 98765\nNODE $%lx löschen\n",
                      (unsigned long)(uintptr_t)e, (unsigned long)(uintptr_t)e);
        QCOMPARE(QString::fromStdString(text), QString::fromUtf8(expected));
    }

    void noMemory()
    {
        add("A.JPG");
        add("C.JPG");
        testsupport::RequesterRecorder rec;
        // Set directly before the call, so that the failure hits the creation of the entry and not
        // the test's own preparations.
        failNextNew = 1;
        PicEntry* e = add("B.JPG");
        // Reset before the checks, which may allocate memory themselves.
        failNextNew = 0;
        QVERIFY(!e);
        QCOMPARE(names(gb_GUI.liste()), (QStringList{"A.JPG", "C.JPG"}));
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, std::string(tx(STR_TX_Err_NoMemListentry)));
        QCOMPARE(rec.seen[0].buttons, std::string(tx(STR_TX_Ok)));
        // The next entry is made as usual.
        QVERIFY(add("B.JPG"));
        QCOMPARE(names(gb_GUI.liste()), (QStringList{"A.JPG", "B.JPG", "C.JPG"}));
    }

    void modelAfterAttach()
    {
        BilderListe list;
        list.insertSorted(entryNamed("B.JPG"));
        PicListModel model(&list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setHeaders({"X", "Datum", "Dateiname", "Bildgröße", "Zielname", "Dateigröße", ""});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), PIC_COLUMNS);
        // This index is kept on purpose beyond the clearing of the list. Views can hold such
        // indexes too, and the model must answer them without touching released entries.
        QModelIndex old = model.index(0, COL_NAME);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // detach() has to come before the list is changed, since the list itself does not tell the
        // model about changes.
        model.detach();
        list.clear();
        // While detached the view learns nothing and reads nothing of the list.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(old, Qt::DisplayRole).isValid());
        QVERIFY(!model.entryAt(old));
        list.insertSorted(entryNamed("C.JPG", "Heute"));
        list.insertSorted(entryNamed("a.jpg"));
        list.insertSorted(entryNamed("B.MOV"));
        // Sorted, the list is now a.jpg, B.MOV, C.JPG, so the tick goes to B.MOV in row 1.
        list.at(1)->checked = true;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(reset.count(), 0);
        model.attach();
        model.attach(); // a second attach changes nothing
        QCOMPARE(reset.count(), 1);
        // The view learns of all three new entries through the one reset, not through a signal for
        // each row.
        QCOMPARE(inserted.count(), 0);

        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.data(model.index(0, COL_NAME), Qt::DisplayRole).toString(), QString("a.jpg"));
        QCOMPARE(model.data(model.index(2, COL_DATE), Qt::DisplayRole).toString(), QString("Heute"));
        QCOMPARE(model.data(model.index(0, COL_TICK), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model.data(model.index(1, COL_TICK), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!model.data(model.index(0, COL_NAME), Qt::CheckStateRole).isValid());
        QVERIFY(model.flags(model.index(0, COL_TICK)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(model.index(0, COL_NAME)) & Qt::ItemIsUserCheckable));
        QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Bildgröße"));
        QCOMPARE(model.entryAt(model.index(2, 0)), list.at(2));
        QCOMPARE(model.indexOfEntry(list.at(2), COL_DEST), model.index(2, COL_DEST));

        // A click on the check box ticks the entry; the highlight is not involved.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0, COL_TICK), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(list.at(0)->checked);
        QVERIFY(!model.setData(model.index(0, COL_NAME), "x", Qt::EditRole));
        QCOMPARE(list.at(0)->text[COL_NAME], std::string("a.jpg"));
        // Drops what the clicks above may have signalled, so that only ticksChanged() is counted.
        changed.clear();
        model.ticksChanged();
        QCOMPARE(changed.count(), 1);
        // One signal covers the tick column from the first row to the last, here rows 0 to 2.
        QCOMPARE(changed[0][0].toModelIndex(), model.index(0, COL_TICK));
        QCOMPARE(changed[0][1].toModelIndex(), model.index(2, COL_TICK));
    }

    // TransformName takes prefix and offset from the settings and hands out one buffer.
    void transformNameSameBufferEveryCall()
    {
        PrefsData* p = gb_Prefs.GetData();
        std::strcpy(p->prefix, "ABC");
        p->offset = 0;
        const char* first = gb_GUI.TransformName("IMG_0001.JPG", "2025-12-24");
        const char* second = gb_GUI.TransformName("IMG_0002.JPG", "2025-12-25");
        // QCOMPARE compares C strings by their text. The two names differ, so they can only match
        // because the second call overwrote the first result; a caller must copy a result before
        // calling again.
        QCOMPARE(first, second);
        QCOMPARE(QString::fromUtf8(first), QString("2025-12-25/ABC_0002.JPG"));
        p->prefix[0] = 0;
    }
};

QTEST_MAIN(TestPiclistEntries)
#include "test_piclist_entries.moc"
