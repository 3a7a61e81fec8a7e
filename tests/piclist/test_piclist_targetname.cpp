// Target names: prefix, shifted number, the fixed name positions and the date drawer.
#include <cstring>
#include <string>

#include <QtTest>

#include "piclist/targetname.h"

// Gives makeTargetName a name, prefix, offset and date drawer and compares the finished path as
// text. QtTest runs transformName once for each row of transformName_data and hands over the
// columns by name, so both must agree on names and types. An empty prefix with offset 0 keeps the
// whole name; otherwise the name is rewritten by fixed character positions, the first four for the
// prefix and its underscore, the next four for the number. smallBuffer skips the table and calls
// the function with its own buffer sizes.
class TestPiclistTargetname : public QObject {
    Q_OBJECT
private slots:
    void transformName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("datedrawer");
        QTest::addColumn<QString>("expected");
        const QString d = "2025-12-24";
        QTest::newRow("prefix") << "IMG_1234.JPG"
                                << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPG";
        QTest::newRow("prefix and offset") << "IMG_1234.JPG"
                                           << "ABC" << 100 << d << "2025-12-24/ABC_1334.JPG";
        QTest::newRow("offset") << "IMG_1234.JPG"
                                << "" << 100 << d << "2025-12-24/IMG_1334.JPG";
        // The number is read from the fifth character on, so the 0 of DSC01234 gives way to the
        // underscore and 1234 survives.
        QTest::newRow("fourth character replaced") << "DSC01234.JPG"
                                                   << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPG";
        QTest::newRow("leading zeros") << "P1010001.JPG"
                                       << "" << 5 << d << "2025-12-24/P1010006.JPG";
        // 9990 + 20 is 10010, but the number has four places, so only the leading 1001 is kept.
        QTest::newRow("sum above 9999 cut") << "IMG_9990.JPG"
                                            << "" << 20 << d << "2025-12-24/IMG_1001.JPG";
        // 3 - 5 is -2. The sign takes one of the four places, which gives -002.
        QTest::newRow("negative sum") << "IMG_0003.JPG"
                                      << "" << -5 << d << "2025-12-24/IMG_-002.JPG";
        QTest::newRow("no digits count as 0") << "IMG_ABCD.JPG"
                                              << "" << 7 << d << "2025-12-24/IMG_0007.JPG";
        QTest::newRow("long extension cut") << "IMG_1234.JPEG"
                                            << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPE";
        // Twelve characters of a renamed name are kept, so the thirteenth, the final G, is
        // dropped.
        QTest::newRow("11 characters lose the dot") << "IMG_123.JPG"
                                                    << "" << 5 << d << "2025-12-24/IMG_0128JPG";
        // The four number places hold "123." here. An offset turns them into 0128 and overwrites
        // the dot, as in the row above; with offset 0 they are not rewritten and the dot stays.
        QTest::newRow("11 characters, prefix only") << "IMG_123.JPG"
                                                    << "ABC" << 0 << d << "2025-12-24/ABC_123.JPG";
        // Nothing to rename: the picture keeps its own, whole name in its date drawer.
        QTest::newRow("no prefix, no offset") << "IMG_1234.JPG"
                                              << "" << 0 << d << "2025-12-24/IMG_1234.JPG";
        const QString longName = QString(240, 'x') + ".jpeg";
        QTest::newRow("no prefix, no offset, long name") << longName << "" << 0 << d << d + "/" + longName;
        // 251 + 4 gives a name of 255 bytes. With the 10-character drawer, the slash and the
        // terminator the path needs 267 bytes, so TARGET_NAME_SIZE must not be smaller.
        const QString longest = QString(251, 'y') + ".JPG";
        QTest::newRow("no prefix, no offset, 255 bytes") << longest << "" << 0 << d << d + "/" + longest;
        // Each umlaut takes two bytes in UTF-8, so this name has 12 characters but 15 bytes. A cut
        // after 12 bytes would lose the extension.
        QTest::newRow("no prefix, no offset, UTF-8") << "Bild äöü.jpg"
                                                     << "" << 0 << d << "2025-12-24/Bild äöü.jpg";
        // Edge cases of the fixed positions.
        QTest::newRow("sum exactly 10000") << "IMG_9999.JPG"
                                           << "" << 1 << d << "2025-12-24/IMG_1000.JPG";
        // The sum has five characters with its sign, and the last digit is cut.
        QTest::newRow("sum -1234 cut") << "IMG_0000.JPG"
                                       << "" << -1234 << d << "2025-12-24/IMG_-123.JPG";
        QTest::newRow("offset 9999 on 9999") << "IMG_9999.JPG"
                                             << "XYZ" << 9999 << d << "2025-12-24/XYZ_1999.JPG";
        // The number places hold " -12", which reads as -12, and -12 + 20 is 8.
        QTest::newRow("atol: sign and blanks") << "IMG_ -12.JPG"
                                               << "" << 20 << d << "2025-12-24/IMG_0008.JPG";
        QTest::newRow("atol: digits then letters") << "IMG_12AB.JPG"
                                                   << "" << 1 << d << "2025-12-24/IMG_0013.JPG";
        QTest::newRow("long name cut after 12") << "IMG_1234.JPG.bak"
                                                << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPG";
        QTest::newRow("short name, prefix") << "AB"
                                            << "ABC" << 0 << d << "2025-12-24/ABC_";
        // The name ends before the number places, so the shifted number does not appear in the
        // result.
        QTest::newRow("short name, offset") << "AB"
                                            << "" << 5 << d << "2025-12-24/AB";
        // The prefix fills the first four places and the number follows. Nothing readable as
        // digits stands there, so it counts as 0 + 5, and the extension is gone.
        QTest::newRow("short name, prefix and offset") << "A.JPG"
                                                       << "ABC" << 5 << d << "2025-12-24/ABC_0005";
        QTest::newRow("6 characters, offset") << "IMG_12"
                                              << "" << 5 << d << "2025-12-24/IMG_0017";
        // The expected name ends right after a prefix of two characters, with or without an
        // offset.
        QTest::newRow("two-character prefix") << "IMG_1234.JPG"
                                              << "AB" << 0 << d << "2025-12-24/AB";
        QTest::newRow("two-character prefix, offset") << "IMG_1234.JPG"
                                                      << "AB" << 3 << d << "2025-12-24/AB";
        QTest::newRow("empty name, offset") << ""
                                            << "" << 3 << d << "2025-12-24/";
        // The limit of 23 covers the whole path: 12 for this drawer, 1 for the slash, which leaves
        // 10 for the name.
        QTest::newRow("longer date drawer cut to 23") << "IMG_1234.JPG"
                                                      << "ABC" << 0 << "2025-12-24xx"
                                                      << "2025-12-24xx/ABC_1234.J";
    }
    void transformName()
    {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(int, offset);
        QFETCH(QString, datedrawer);
        QFETCH(QString, expected);
        char dest[TARGET_NAME_SIZE];
        // Filled with x so that a missing terminator shows up as extra characters in the
        // comparison.
        std::memset(dest, 'x', sizeof dest);
        makeTargetName(dest, sizeof dest, prefix.toUtf8().constData(), offset,
                       datedrawer.toUtf8().constData(), name.toUtf8().constData());
        QCOMPARE(QString::fromUtf8(dest), expected);
    }

    // A result buffer too small for a kept name gets no cut path; a renamed one is cut to
    // the buffer like to its usual limit.
    void smallBuffer()
    {
        // The kept name needs 11 + 12 characters and a terminator, 24 bytes, so the result is
        // empty. The renamed one fills the 15 characters that fit.
        char dest[16];
        makeTargetName(dest, sizeof dest, "", 0, "2025-12-24", "IMG_1234.JPG");
        QCOMPARE(dest, "");
        makeTargetName(dest, sizeof dest, "ABC", 0, "2025-12-24", "IMG_1234.JPG");
        QCOMPARE(dest, "2025-12-24/ABC_");
        // Exactly the 24 bytes needed, the smallest buffer that still takes the kept name.
        char exact[24];
        makeTargetName(exact, sizeof exact, "", 0, "2025-12-24", "IMG_1234.JPG");
        QCOMPARE(exact, "2025-12-24/IMG_1234.JPG");
    }
};

QTEST_APPLESS_MAIN(TestPiclistTargetname)
#include "test_piclist_targetname.moc"
