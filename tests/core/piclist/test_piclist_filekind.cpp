// File kinds by name: pictures, RAW pictures, videos, sidecars, sound and the rest; which
// sidecar belongs to which picture.
#include <QtTest>

#include "core/piclist/filekind.h"

// Checks kindOfName, isRawName, splitName and isSidecarOf, which are given nothing but names as
// zero-terminated UTF-8 text. Each check is a pair of slots: the one ending in _data fills a
// table, and the slot of the same name runs once per row and fetches its values by column name, so
// columns and QFETCH variables must agree in name and type. FileKind has to be known as a metatype
// before it can be such a column.
Q_DECLARE_METATYPE(FileKind)

namespace {

// Turns a kind into a word so that a failed comparison prints "Picture" against "Video" instead of
// bare numbers. A new kind needs its own case here: two kinds without one would both read "?" and
// compare as equal.
const char* kindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Picture:
        return "Picture";
    case FileKind::Video:
        return "Video";
    case FileKind::Sidecar:
        return "Sidecar";
    case FileKind::Sound:
        return "Sound";
    case FileKind::Other:
        return "Other";
    }
    // Stands behind the switch instead of in a default branch, so a compiler that warns about
    // unhandled enumerators can still point at a forgotten kind.
    return "?";
}

} // namespace

class TestPiclistFileKind : public QObject {
    Q_OBJECT
private slots:
    // The tag of most rows is the name itself, so a failure says which name it was. A RAW picture
    // is no kind of its own: it is a Picture whose raw column is true, and raw is false in every
    // row of another kind.
    void kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<bool>("raw");
        const FileKind P = FileKind::Picture, V = FileKind::Video, S = FileKind::Sidecar, A = FileKind::Sound,
                       O = FileKind::Other;
        // JPEG, HEIF and the other plain pictures, in any case.
        for (const char* n : {"IMG_0001.JPG", "img_0001.jpg", "IMG_0001.Jpg", "IMG_1234.JPEG", "x.jpe",
                              "IMG_20261231_120000.heic", "IMG_0001.HEIF", "DSC00001.HIF", "a.avif",
                              "Screenshot.png", "SCAN0001.TIF", "scan.tiff", "A.JPG"})
            QTest::newRow(n) << n << P << false;
        // The cameras' RAW formats.
        for (const char* n : {"IMG_0001.CR2", "IMG_0001.cr3", "CRW_0001.CRW",
                              "DSC_0001.NEF", "DSCN0001.NRW", "DSC00001.ARW",
                              "DSC00001.SRF", "DSC00001.SR2", "PXL_20261230_101010123.dng",
                              "P1010001.ORF", "P1010001.RW2", "P1010001.RAW",
                              "L1000001.RWL", "DSCF0001.RAF", "IMGP0001.PEF",
                              "IMGP0001.PTX", "SAM_0001.SRW", "SDIM0001.X3F",
                              "PICT0001.MRW", "CF000001.IIQ", "CF000001.CAP",
                              "B0000001.3FR", "B0000001.FFF", "A0000001.ERF",
                              "M0000001.MEF", "L0000001.MOS", "DC000001.KDC",
                              "DC000001.DCR", "DC000001.K25", "GOPR0001.GPR",
                              "RAW00001.RWZ", "CIMG0001.BAY"})
            QTest::newRow(n) << n << P << true;
        // Videos, the action cameras' low-resolution copies among them.
        for (const char* n :
             {"MVI_0001.MOV", "C0001.MP4", "PXL_20261230_101010123.mp4", "clip.m4v", "00001.MTS",
              "00001.m2ts", "00001.M2T", "MVI_0001.AVI", "VID.3gp", "M2U00001.MPG", "clip.mpeg", "clip.mkv",
              "clip.wmv", "clip.webm", "MOV001.MOD", "MOV001.TOD", "GL010001.LRV", "DJI_0001.LRF"})
            QTest::newRow(n) << n << V << false;
        // "IMG_0001.CR2.xmp" ends in xmp, so it is a sidecar and not RAW, although its stem names
        // a RAW picture.
        for (const char* n :
             {"IMG_0001.XMP", "img_0001.xmp", "MVI_0001.THM", "IMG_0001.AAE", "IMG_0001.CR2.xmp"})
            QTest::newRow(n) << n << S << false;
        // Sound is kept apart from Sidecar because its name alone does not settle where it
        // belongs: sidecarOf_data accepts a WAV beside a JPEG but not beside a MOV.
        for (const char* n : {"IMG_0001.WAV", "memo.mp3", "memo.M4A", "memo.aac"})
            QTest::newRow(n) << n << A << false;
        // Everything else: other extensions, none, hidden names, a dot at the end, double
        // extensions whose last one is unknown.
        for (const char* n :
             {"NOTES.TXT", "README", "", ".", "..", ".JPG", ".hidden.jpg", "._IMG_0001.JPG", "IMG_0001.",
              "IMG_0001.JPG.bak", "IMG_0001.JPG~", "IMG_0001.JPGX", "IMG_0001.JP", "IMG_0001 .JPG.txt",
              "MISC/AUTPRINT.MRK", "Bild äöü.jpg.ä", "IMG_0001.JPG/"})
            QTest::newRow(n[0] ? n : "empty") << n << O << false;
        // A double extension counts by its last one.
        QTest::newRow("IMG_0001.XMP.JPG") << "IMG_0001.XMP.JPG" << P << false;
        // The RAW answer follows the last extension too: JPG.CR2 is RAW, while CR2.xmp above is
        // not.
        QTest::newRow("IMG_0001.JPG.CR2") << "IMG_0001.JPG.CR2" << P << true;
        QTest::newRow("archive.tar.mov") << "archive.tar.mov" << V << false;
        // A folder part: only the last component counts.
        QTest::newRow("folder, JPEG") << "101CANON/IMG_0001.JPG" << P << false;
        QTest::newRow("folder, RAW") << "DCIM/101CANON/IMG_0001.CR2" << P << true;
        QTest::newRow("folder, video") << "100GOPRO/GH010001.MP4" << V << false;
        // The dot belongs to the folder and must not be taken for the file's. The file is "NOTES",
        // has no extension and is therefore Other.
        QTest::newRow("folder with a dot") << "IMG.JPG/NOTES" << O << false;
        QTest::newRow("folder with an extension, file without") << "A.CR2/README" << O << false;
        // A leading dot hides a name only in the last component: this file is Other, while the
        // file in the hidden folder of the next row stays a Picture.
        QTest::newRow("hidden file in a folder") << "101CANON/.IMG_0001.JPG" << O << false;
        QTest::newRow("hidden folder") << ".thumbnails/IMG_0001.JPG" << P << false;
        QTest::newRow("UTF-8 stem") << "Straße_äöü.JPG" << P << false;
    }
    void kind()
    {
        QFETCH(QString, name);
        QFETCH(FileKind, kind);
        QFETCH(bool, raw);
        // The bytes are kept in a named variable because both calls below read them through a bare
        // pointer.
        const QByteArray n = name.toUtf8();
        // QCOMPARE compares two char pointers by their text, not by their addresses.
        QCOMPARE(kindText(kindOfName(n.constData())), kindText(kind));
        // Asked in every row, so videos, sidecars and sound are also checked for not passing as
        // RAW.
        QCOMPARE(isRawName(n.constData()), raw);
    }

    // The folder keeps its closing slash and the extension comes without its dot:
    // "DCIM/101CANON/", "IMG_0001" and "CR2". Only the last dot of the last component separates,
    // so "IMG_0001.CR2.xmp" has the stem "IMG_0001.CR2".
    void parts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "IMG_0001.JPG"
                               << ""
                               << "IMG_0001"
                               << "JPG";
        QTest::newRow("folder") << "DCIM/101CANON/IMG_0001.CR2"
                                << "DCIM/101CANON/"
                                << "IMG_0001"
                                << "CR2";
        QTest::newRow("two dots") << "IMG_0001.CR2.xmp"
                                  << ""
                                  << "IMG_0001.CR2"
                                  << "xmp";
        QTest::newRow("no dot") << "A/README"
                                << "A/"
                                << "README"
                                << "";
        // The closing dot is in neither part, so the parts of "IMG." are the same as those of
        // "IMG".
        QTest::newRow("dot at the end") << "IMG."
                                        << ""
                                        << "IMG"
                                        << "";
        // A leading dot starts no extension. This agrees with kind_data, where ".JPG" is Other and
        // not a picture.
        QTest::newRow("hidden") << "A/.JPG"
                                << "A/"
                                << ".JPG"
                                << "";
    }
    void parts()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        const QByteArray n = name.toUtf8();
        const NameParts p = splitName(n.constData());
        // The length is passed along because a part need not end in a zero byte. A stem that
        // pointed into the name would otherwise be read on through ".JPG".
        QCOMPARE(QString::fromUtf8(p.folder.data(), qsizetype(p.folder.size())), folder);
        QCOMPARE(QString::fromUtf8(p.stem.data(), qsizetype(p.stem.size())), stem);
        QCOMPARE(QString::fromUtf8(p.extension.data(), qsizetype(p.extension.size())), extension);
    }

    // The rows together give the rule: the folders must be spelled alike, the sidecar's stem must
    // equal the entry's stem or its whole file name with ASCII case ignored, and the entry must be
    // a picture or a video, for sound a picture.
    void sidecarOf_data()
    {
        QTest::addColumn<QString>("sidecar");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("belongs");
        QTest::newRow("XMP of a RAW") << "IMG_0001.XMP"
                                      << "IMG_0001.CR2" << true;
        QTest::newRow("XMP of a JPEG, case ignored") << "img_0001.xmp"
                                                     << "IMG_0001.JPG" << true;
        QTest::newRow("XMP named after the whole RAW name") << "IMG_0001.CR2.xmp"
                                                            << "IMG_0001.CR2" << true;
        // The stem "IMG_0001.CR2" is neither "IMG_0001" nor "IMG_0001.JPG", so the JPEG of the
        // same shot does not get this sidecar.
        QTest::newRow("XMP named after the RAW, not of its JPEG") << "IMG_0001.CR2.xmp"
                                                                  << "IMG_0001.JPG" << false;
        QTest::newRow("THM of a video") << "MVI_0001.THM"
                                        << "MVI_0001.MOV" << true;
        QTest::newRow("AAE of a HEIC") << "IMG_0001.AAE"
                                       << "IMG_0001.HEIC" << true;
        QTest::newRow("voice memo of a picture") << "IMG_0001.WAV"
                                                 << "IMG_0001.JPG" << true;
        QTest::newRow("sound beside a video: no") << "MVI_0001.WAV"
                                                  << "MVI_0001.MOV" << false;
        QTest::newRow("sound beside nothing: no") << "IMG_0001.WAV"
                                                  << "IMG_0001.TXT" << false;
        QTest::newRow("other stem") << "IMG_0002.XMP"
                                    << "IMG_0001.JPG" << false;
        // Guards against comparing only the beginning: "IMG_00010" starts with "IMG_0001". The
        // next row does the same the other way round.
        QTest::newRow("longer stem") << "IMG_00010.XMP"
                                     << "IMG_0001.JPG" << false;
        QTest::newRow("shorter stem") << "IMG_000.XMP"
                                      << "IMG_0001.JPG" << false;
        QTest::newRow("same folder") << "101CANON/IMG_0001.XMP"
                                     << "101CANON/IMG_0001.CR2" << true;
        QTest::newRow("other folder") << "102CANON/IMG_0001.XMP"
                                      << "101CANON/IMG_0001.CR2" << false;
        // A missing folder is no wildcard; it differs from "101CANON/".
        QTest::newRow("folder against none") << "101CANON/IMG_0001.XMP"
                                             << "IMG_0001.CR2" << false;
        // Case is ignored in the stem but counts in the folder.
        QTest::newRow("folder spelled otherwise") << "101canon/IMG_0001.XMP"
                                                  << "101CANON/IMG_0001.CR2" << false;
        QTest::newRow("sidecar of a sidecar: no") << "IMG_0001.THM"
                                                  << "IMG_0001.XMP" << false;
        QTest::newRow("a picture is no sidecar") << "IMG_0001.JPG"
                                                 << "IMG_0001.CR2" << false;
        QTest::newRow("hidden sidecar: no") << ".IMG_0001.XMP"
                                            << ".IMG_0001.JPG" << false;
        QTest::newRow("sidecar of an unknown file: no") << "NOTES.XMP"
                                                        << "NOTES.TXT" << false;
        // Only the "S" differs in case; the two bytes of "ß" are equal on both sides.
        QTest::newRow("UTF-8 stem, case of ASCII ignored") << "Straße.XMP"
                                                           << "straße.jpg" << true;
        // Both stems are 7 bytes long, but "SS" stands against the two bytes of "ß", which no
        // ASCII case rule makes equal.
        QTest::newRow("UTF-8 stem, case of others counts") << "STRASSE.xmp"
                                                           << "straße.jpg" << false;
    }
    void sidecarOf()
    {
        QFETCH(QString, sidecar);
        QFETCH(QString, entry);
        QFETCH(bool, belongs);
        // The temporary byte arrays live until the end of the whole expression, so both pointers
        // stay valid during the call.
        QCOMPARE(isSidecarOf(sidecar.toUtf8().constData(), entry.toUtf8().constData()), belongs);
    }
};

QTEST_APPLESS_MAIN(TestPiclistFileKind)
#include "test_piclist_filekind.moc"
