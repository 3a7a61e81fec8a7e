// Target names: prefix, shifted number, the fixed name positions and the date drawer.
#include <cstring>
#include <string>

#include <QtTest>

#include "core/piclist/targetname.h"

// Checks makeTargetName, which writes a date drawer, a slash and the new file name into the
// caller's buffer. Names with four characters, four digit places and a dot are renamed by position
// and their number is shifted by the offset; other names keep their digits, and a prefix replaces
// their leading letters or goes in front. transformName_data holds the table for transformName,
// and smallBuffer tries buffers that are too small or just large enough. A target that does not
// fit comes back as an empty string, not as a cut path.
class TestPiclistTargetname : public QObject {
    Q_OBJECT
private slots:
    // An empty prefix and an offset of 0 each mean that this part of the name stays as it is. An
    // empty expected text means that no target is made.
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
        // "ABC" and its "_" fill the first four places, so the "0" of "DSC0" goes with them and
        // the number is read from "1234".
        QTest::newRow("fourth character replaced") << "DSC01234.JPG"
                                                   << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPG";
        // Only the last four digits are the number: 0001 + 5 is written as "0006", and "P101" in
        // front stays.
        QTest::newRow("leading zeros") << "P1010001.JPG"
                                       << "" << 5 << d << "2025-12-24/P1010006.JPG";
        // 9990 + 20 is 10010, and only its first four characters fit the field: "1001".
        QTest::newRow("sum above 9999 cut") << "IMG_9990.JPG"
                                            << "" << 20 << d << "2025-12-24/IMG_1001.JPG";
        // 3 - 5 is -2, filled with zeros to four places including the sign: "-002".
        QTest::newRow("negative sum") << "IMG_0003.JPG"
                                      << "" << -5 << d << "2025-12-24/IMG_-002.JPG";
        // "ABCD" is read as 0, so the offset itself becomes the number: 0 + 7 gives "0007".
        QTest::newRow("no digits count as 0") << "IMG_ABCD.JPG"
                                              << "" << 7 << d << "2025-12-24/IMG_0007.JPG";
        // A slash in the prefix would put the file into another folder than its date drawer, so
        // the name is made as if there were no prefix.
        QTest::newRow("a prefix with a slash is not used") << "IMG_1234.JPG"
                                                           << "../" << 0 << d << "2025-12-24/IMG_1234.JPG";
        // Only the prefix is dropped, the offset still works: 1234 + 5 gives 1239.
        QTest::newRow("a prefix that names the folder above is not used")
            << "IMG_1234.JPG"
            << ".." << 5 << d << "2025-12-24/IMG_1239.JPG";
        QTest::newRow("a prefix of one dot is not used")
            << "PXL_20261231_101010123.jpg"
            << "." << 0 << d << "2025-12-24/PXL_20261231_101010123.jpg";
        QTest::newRow("long extension kept whole") << "IMG_1234.JPEG"
                                                   << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPEG";
        // The dot stands where the fourth digit would be, so this is no name with a four-digit
        // number and the offset leaves it alone.
        QTest::newRow("11 characters keep their dot, not renumbered")
            << "IMG_123.JPG"
            << "" << 5 << d << "2025-12-24/IMG_123.JPG";
        QTest::newRow("11 characters, prefix only") << "IMG_123.JPG"
                                                    << "ABC" << 0 << d << "2025-12-24/ABC_123.JPG";
        // Nothing to rename: the picture keeps its own, whole name in its date drawer.
        QTest::newRow("no prefix, no offset") << "IMG_1234.JPG"
                                              << "" << 0 << d << "2025-12-24/IMG_1234.JPG";
        const QString longName = QString(240, 'x') + ".jpeg";
        QTest::newRow("no prefix, no offset, long name") << longName << "" << 0 << d << d + "/" + longName;
        // 251 + 4 makes 255 bytes, the longest file name allowed here. The limit is for the file
        // name alone: with the drawer and slash the path has 266 bytes, and TARGET_NAME_SIZE has
        // to hold these and the closing zero.
        const QString longest = QString(251, 'y') + ".JPG";
        QTest::newRow("no prefix, no offset, 255 bytes") << longest << "" << 0 << d << d + "/" + longest;
        QTest::newRow("no prefix, no offset, UTF-8") << "Bild äöü.jpg"
                                                     << "" << 0 << d << "2025-12-24/Bild äöü.jpg";
        // Edge cases of the fixed positions.
        QTest::newRow("sum exactly 10000") << "IMG_9999.JPG"
                                           << "" << 1 << d << "2025-12-24/IMG_1000.JPG";
        // -1234 has five characters with its sign, so the last digit is cut off: "-123".
        QTest::newRow("sum -1234 cut") << "IMG_0000.JPG"
                                       << "" << -1234 << d << "2025-12-24/IMG_-123.JPG";
        // The largest sum of two four-digit numbers, 19998, is cut in the same way to "1999".
        QTest::newRow("offset 9999 on 9999") << "IMG_9999.JPG"
                                             << "XYZ" << 9999 << d << "2025-12-24/XYZ_1999.JPG";
        // The field " -12" is read like atol does, skipping the blank and taking the sign: -12 +
        // 20 gives 8.
        QTest::newRow("atol: sign and blanks") << "IMG_ -12.JPG"
                                               << "" << 20 << d << "2025-12-24/IMG_0008.JPG";
        // Reading stops at the first letter, so "12AB" counts as 12 and becomes 13.
        QTest::newRow("atol: digits then letters") << "IMG_12AB.JPG"
                                                   << "" << 1 << d << "2025-12-24/IMG_0013.JPG";
        QTest::newRow("long name kept whole") << "IMG_1234.JPG.bak"
                                              << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPG.bak";
        // The name is shorter than the four places a prefix would fill, so the prefix is put in
        // front and nothing is lost.
        QTest::newRow("short name, prefix in front") << "AB"
                                                     << "ABC" << 0 << d << "2025-12-24/ABC_AB";
        QTest::newRow("short name, offset") << "AB"
                                            << "" << 5 << d << "2025-12-24/AB";
        // The prefix is used and the offset is not, as there is no four-digit number; the name
        // must not be padded to make one.
        QTest::newRow("short name, prefix and offset, extension kept")
            << "A.JPG"
            << "ABC" << 5 << d << "2025-12-24/ABC_A.JPG";
        QTest::newRow("6 characters, offset, not renumbered") << "IMG_12"
                                                              << "" << 5 << d << "2025-12-24/IMG_12";
        QTest::newRow("two-character prefix") << "IMG_1234.JPG"
                                              << "AB" << 0 << d << "2025-12-24/AB";
        QTest::newRow("two-character prefix, offset") << "IMG_1234.JPG"
                                                      << "AB" << 3 << d << "2025-12-24/AB";
        QTest::newRow("empty name, offset") << ""
                                            << "" << 3 << d << "2025-12-24/";
        // The drawer is copied as given and not cut to the ten characters of a date.
        QTest::newRow("longer date drawer kept whole") << "IMG_1234.JPG"
                                                       << "ABC" << 0 << "2025-12-24xx"
                                                       << "2025-12-24xx/ABC_1234.JPG";
        QTest::newRow("8 + 3 video, prefix and offset") << "MVI_1234.MOV"
                                                        << "ABC" << 100 << d << "2025-12-24/ABC_1334.MOV";
        QTest::newRow("8 + 3 RAW, prefix and offset") << "IMG_1234.CR3"
                                                      << "ABC" << 100 << d << "2025-12-24/ABC_1334.CR3";

        // Four letters or "_", four digits, a dot and a longer or shorter extension: renamed
        // and renumbered like 8 + 3 names, the whole extension kept.
        QTest::newRow(".JPEG, prefix and offset") << "IMG_1234.JPEG"
                                                  << "ABC" << 100 << d << "2025-12-24/ABC_1334.JPEG";
        QTest::newRow(".JPEG, offset") << "IMG_1234.JPEG"
                                       << "" << 100 << d << "2025-12-24/IMG_1334.JPEG";
        QTest::newRow(".JPEG, sum above 9999 cut") << "IMG_9990.JPEG"
                                                   << "" << 20 << d << "2025-12-24/IMG_1001.JPEG";
        QTest::newRow(".HEIC, prefix") << "IMG_1234.HEIC"
                                       << "ABC" << 0 << d << "2025-12-24/ABC_1234.HEIC";
        QTest::newRow(".HEIC, negative sum") << "IMG_0003.heic"
                                             << "" << -5 << d << "2025-12-24/IMG_-002.heic";
        // The fourth character need not be "_": all of "DSCF" gives way to "XYZ_", and 0001 + 1
        // gives "0002".
        QTest::newRow("DSCF, .HEIF") << "DSCF0001.HEIF"
                                     << "XYZ" << 1 << d << "2025-12-24/XYZ_0002.HEIF";
        QTest::newRow("_MG_, .JPEG") << "_MG_1234.JPEG"
                                     << "ABC" << 0 << d << "2025-12-24/ABC_1234.JPEG";
        QTest::newRow("two-letter extension") << "IMG_1234.JP"
                                              << "ABC" << 5 << d << "2025-12-24/ABC_1239.JP";
        QTest::newRow("two-character prefix, .JPEG") << "IMG_1234.JPEG"
                                                     << "AB" << 0 << d << "2025-12-24/AB_1234.JPEG";
        // No dot follows the digits, so the offset of 5 is not applied, while the prefix still
        // replaces "IMG_".
        QTest::newRow("8 characters without extension, not renumbered")
            << "IMG_1234"
            << "ABC" << 5 << d << "2025-12-24/ABC_1234";

        // Phones: the whole name is kept, its digits never shifted; a prefix replaces the
        // part before the first "_".
        QTest::newRow("Pixel, prefix") << "PXL_20261231_101010123.jpg"
                                       << "SKI" << 0 << d << "2025-12-24/SKI_20261231_101010123.jpg";
        QTest::newRow("Pixel video, prefix and offset")
            << "PXL_20261231_101010123.mp4"
            << "SKI" << 100 << d << "2025-12-24/SKI_20261231_101010123.mp4";
        // An offset alone changes nothing here; the long digit groups are date and time, not a
        // counter to shift.
        QTest::newRow("Pixel, offset alone") << "PXL_20261231_101010123.jpg"
                                             << "" << 100 << d << "2025-12-24/PXL_20261231_101010123.jpg";
        QTest::newRow("phone HEIC, prefix") << "IMG_20261231_120000.heic"
                                            << "SKI" << 0 << d << "2025-12-24/SKI_20261231_120000.heic";
        // The part before the first "_" is a number, so it is kept and the prefix goes in front.
        // The short "2026_" two rows below is kept in the same way.
        QTest::newRow("Samsung date name, prefix in front")
            << "20261231_120000.jpg"
            << "SKI" << 0 << d << "2025-12-24/SKI_20261231_120000.jpg";
        QTest::newRow("Samsung date name, offset alone") << "20261231_120000.jpg"
                                                         << "" << 5 << d << "2025-12-24/20261231_120000.jpg";
        QTest::newRow("number before \"_\" kept") << "2026_0101.jpg"
                                                  << "ABC" << 0 << d << "2025-12-24/ABC_2026_0101.jpg";
        // Without a "_" in the name the letters before the first digit are replaced, and the
        // prefix brings its own "_".
        QTest::newRow("letters then date") << "IMG20261231120000.jpg"
                                           << "ABC" << 0 << d << "2025-12-24/ABC_20261231120000.jpg";

        // Other cameras' shorter and longer names: the letters before the digits are their
        // prefix; every digit stays.
        QTest::newRow("Sony clip, prefix") << "C0001.MP4"
                                           << "ABC" << 0 << d << "2025-12-24/ABC_0001.MP4";
        QTest::newRow("Sony clip, offset alone") << "C0001.MP4"
                                                 << "" << 5 << d << "2025-12-24/C0001.MP4";
        // The offset of 5 is ignored although four digits and a dot are there, because only one
        // letter stands before them and not four characters.
        QTest::newRow("Sony clip, other number") << "C1001.MP4"
                                                 << "ABC" << 5 << d << "2025-12-24/ABC_1001.MP4";
        // With nine characters before the dot the "0" is kept, unlike in "DSC01234.JPG" above,
        // where it lies in the four places of the prefix.
        QTest::newRow("nine digits, RAW") << "DSC012345.ARW"
                                          << "ABC" << 0 << d << "2025-12-24/ABC_012345.ARW";
        // Nothing stands before the first "_", so the prefix takes its place in front of it and
        // "DSC" stays.
        QTest::newRow("leading \"_\"") << "_DSC12345.NEF"
                                       << "ABC" << 0 << d << "2025-12-24/ABC_DSC12345.NEF";
        // Seven letters are taken for a word and not for a camera's prefix, so they are kept.
        QTest::newRow("more than four letters: prefix in front")
            << "Holiday2026.jpg"
            << "ABC" << 0 << d << "2025-12-24/ABC_Holiday2026.jpg";
        QTest::newRow("double extension") << "PXL_1.tar.gz"
                                          << "SKI" << 3 << d << "2025-12-24/SKI_1.tar.gz";

        // A folder part: the target is made of the last component.
        QTest::newRow("folder, prefix") << "101CANON/IMG_0001.JPG"
                                        << "ABC" << 0 << d << "2025-12-24/ABC_0001.JPG";
        // The source folder is dropped even when nothing is renamed; only the date drawer stands
        // before the name.
        QTest::newRow("folder, no prefix, no offset") << "DCIM/101CANON/IMG_0001.JPG"
                                                      << "" << 0 << d << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("folder, phone name") << "DCIM/Camera/PXL_20261231_101010123.jpg"
                                            << "SKI" << 0 << d << "2025-12-24/SKI_20261231_101010123.jpg";
        QTest::newRow("folder, .JPEG, offset") << "100MEDIA/IMG_0001.JPEG"
                                               << "" << 1 << d << "2025-12-24/IMG_0002.JPEG";
        // The dot in the folder name must not be mistaken for the one before the extension.
        QTest::newRow("folder with a dot") << "A.B/C0001.MP4"
                                           << "ABC" << 0 << d << "2025-12-24/ABC_0001.MP4";

        // Near the limit: a file name of up to 255 bytes, whole or not at all.
        const QString pixel255 = "PXL_" + QString(247, '1') + ".jpg";
        // 4 + 247 + 4 makes 255 bytes. "SKI_" is as long as "PXL_", so the result still just fits.
        QTest::newRow("255 bytes, prefix")
            << pixel255 << "SKI" << 0 << d << d + "/SKI_" + QString(247, '1') + ".jpg";
        // 247 + 4 makes 251 bytes, and "SKI_" in front brings them to exactly 255. The next row
        // starts with one byte more and gets no target.
        const QString date251 = QString(247, '2') + ".jpg";
        QTest::newRow("255 bytes with the prefix in front")
            << date251 << "SKI" << 0 << d << d + "/SKI_" + date251;
        QTest::newRow("256 bytes with the prefix in front: none") << "2" + date251 << "SKI" << 0 << d << "";
        const QString tooLong = QString(252, 'z') + ".JPG";
        // The limit of 255 bytes also holds for a name that would be kept unchanged.
        QTest::newRow("no prefix, no offset, 256 bytes: none") << tooLong << "" << 0 << d << "";

        // UTF-8 names: never a character split.
        QTest::newRow("UTF-8, prefix") << "Bild_äöü.jpg"
                                       << "ABC" << 0 << d << "2025-12-24/ABC_äöü.jpg";
        // Places are counted in bytes: four characters of two bytes each make eight. "äö" is the
        // part the prefix replaces and "üß" stands in the number field.
        QTest::newRow("UTF-8 8 + 3, prefix") << "äöüß.JPG"
                                             << "ABC" << 0 << d << "2025-12-24/ABC_üß.JPG";
        // "üß" holds no digits and is read as 0, so the field becomes "0005". It is replaced as a
        // whole, which splits no character.
        QTest::newRow("UTF-8 8 + 3, offset") << "äöüß.JPG"
                                             << "" << 5 << d << "2025-12-24/äö0005.JPG";
        // Again eight bytes, but "ö" takes the fourth and the fifth and would be cut in two. The
        // name is therefore not treated by position and the prefix goes in front.
        QTest::newRow("UTF-8 character across the fields, prefix")
            << "Aäöüb.JPG"
            << "ABC" << 0 << d << "2025-12-24/ABC_Aäöüb.JPG";
        // For the same reason an offset leaves this name untouched.
        QTest::newRow("UTF-8 character across the fields, offset") << "Aäöüb.JPG"
                                                                   << "" << 5 << d << "2025-12-24/Aäöüb.JPG";
        const QString umlauts = QString(123, QChar(0xE4)) + ".jpg"; // 250 bytes
        QTest::newRow("UTF-8, 254 bytes") << umlauts << "ABC" << 0 << d << d + "/ABC_" + umlauts;
        // The "ö" adds two bytes to 250 and the prefix four, which makes 256, one more than
        // allowed.
        QTest::newRow("UTF-8, 256 bytes: none") << QString(QChar(0xF6)) + umlauts << "ABC" << 0 << d << "";
    }
    void transformName()
    {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(int, offset);
        QFETCH(QString, datedrawer);
        QFETCH(QString, expected);
        char dest[TARGET_NAME_SIZE];
        // Filled with text beforehand, so a row that expects an empty result fails if the buffer
        // is left unwritten.
        std::memset(dest, 'x', sizeof dest);
        makeTargetName(dest, sizeof dest, prefix.toUtf8().constData(), offset,
                       datedrawer.toUtf8().constData(), name.toUtf8().constData());
        QCOMPARE(QString::fromUtf8(dest), expected);
    }

    // A result buffer too small for the name gets no cut path, kept or renamed.
    void smallBuffer()
    {
        // The drawer and slash take 11 of the 16 bytes, which leaves no room for the 12 of the
        // file name and the closing zero.
        char dest[16];
        makeTargetName(dest, sizeof dest, "", 0, "2025-12-24", "IMG_1234.JPG");
        QCOMPARE(dest, "");
        makeTargetName(dest, sizeof dest, "ABC", 0, "2025-12-24", "IMG_1234.JPG");
        QCOMPARE(dest, "");
        // Exactly what is needed: 10 for the drawer, 1 for the slash, 12 for the name and 1 for
        // the closing zero.
        char exact[24];
        makeTargetName(exact, sizeof exact, "", 0, "2025-12-24", "IMG_1234.JPG");
        QCOMPARE(exact, "2025-12-24/IMG_1234.JPG");
        // Renaming and shifting keep the length here, 1234 + 7 being 1241, so the same buffer must
        // do.
        makeTargetName(exact, sizeof exact, "ABC", 7, "2025-12-24", "IMG_1234.JPG");
        QCOMPARE(exact, "2025-12-24/ABC_1241.JPG");
        // 11 bytes for drawer and slash, 26 for the phone name and 1 for the closing zero.
        char phone[38];
        makeTargetName(phone, sizeof phone, "SKI", 0, "2025-12-24", "PXL_20261231_101010123.jpg");
        QCOMPARE(phone, "2025-12-24/SKI_20261231_101010123.jpg");
        // Told of one byte less, the function must give up the whole path. The buffer still holds
        // the result from before, so the check also shows that this is cleared.
        makeTargetName(phone, sizeof phone - 1, "SKI", 0, "2025-12-24", "PXL_20261231_101010123.jpg");
        QCOMPARE(phone, "");
    }
};

QTEST_APPLESS_MAIN(TestPiclistTargetname)
#include "test_piclist_targetname.moc"
