// The last DOS error, the errno mapping and the error texts.
#include <cerrno>
#include <cstring>
#include <thread>

#include <QTest>

#include "platform/doserror.h"

using namespace platform;

// Tests the last DOS error, its translation from and to errno, and the text built for a code. Qt
// Test runs the slot named like a test plus _data first, then calls the test once per row, and
// QFETCH reads that row's columns. The mapping is checked both as a return value and as the code
// IoErr() gives back afterwards. This declaration lets Access be the type of a column.
Q_DECLARE_METATYPE(platform::Access)

class TstDosError : public QObject {
    Q_OBJECT

private slots:
    void mapErrno_data();
    void mapErrno();
    void errnoOfInvertsTheMapping();
    void errnoOf_data();
    void errnoOf();
    void fault_data();
    void fault();
    void lastErrorIsPerThread();
};

void TstDosError::mapErrno_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<platform::Access>("access");
    // The values of a row must match the column types exactly, so codes are written as long
    // literals such as 205L.
    QTest::addColumn<long>("code");

    QTest::newRow("none") << 0 << Access::Read << 0L;
    QTest::newRow("ENOENT") << ENOENT << Access::Read << 205L;
    QTest::newRow("EEXIST") << EEXIST << Access::Write << 203L;
    QTest::newRow("ENOTDIR") << ENOTDIR << Access::Read << 212L;
    QTest::newRow("EISDIR") << EISDIR << Access::Write << 212L;
    QTest::newRow("ENOTEMPTY") << ENOTEMPTY << Access::Write << 216L;
    QTest::newRow("EROFS") << EROFS << Access::Write << 214L;
    // For a refused access the direction picks the code: EACCES and EPERM both give 223 for Write
    // and 224 for Read.
    QTest::newRow("EACCES write") << EACCES << Access::Write << 223L;
    QTest::newRow("EPERM write") << EPERM << Access::Write << 223L;
    QTest::newRow("EACCES read") << EACCES << Access::Read << 224L;
    QTest::newRow("EPERM read") << EPERM << Access::Read << 224L;
    QTest::newRow("ENOSPC") << ENOSPC << Access::Write << 221L;
    QTest::newRow("EDQUOT") << EDQUOT << Access::Write << 221L;
    QTest::newRow("ENOMEM") << ENOMEM << Access::Read << 103L;
    QTest::newRow("EBUSY") << EBUSY << Access::Write << 202L;
    QTest::newRow("EXDEV") << EXDEV << Access::Write << 215L;
    // An errno without a row becomes 1000 plus its number, so EIO, which is 5 on Linux, gives
    // 1005.
    QTest::newRow("EIO has no row") << EIO << Access::Read << 1000L + EIO;
    QTest::newRow("ENAMETOOLONG has no row") << ENAMETOOLONG << Access::Write << 1000L + ENAMETOOLONG;
}

void TstDosError::mapErrno()
{
    QFETCH(int, err);
    QFETCH(platform::Access, access);
    QFETCH(long, code);
    // Qualified because the slot mapErrno hides the platform function of the same name inside this
    // class.
    QCOMPARE(platform::mapErrno(err, access), code);
    // No row expects -1, so finding the expected code afterwards proves that it was stored, even
    // where that code is 0.
    SetIoErr(-1);
    QCOMPARE(setIoErrFromErrno(err, access), code);
    QCOMPARE(IoErr(), code);
}

void TstDosError::errnoOfInvertsTheMapping()
{
    // The code has to survive the round trip, not the errno: EPERM with Write gives 223, errnoOf
    // turns that into EACCES, and EACCES gives 223 again.
    for (int err = 1; err < 134; ++err) {
        for (Access access : {Access::Read, Access::Write}) {
            const long code = platform::mapErrno(err, access);
            // Either a code of its own row or one far outside the DOS range.
            QVERIFY2((code >= 100 && code <= 299) || code == 1000 + err, qPrintable(QString::number(err)));
            // The errno behind a code maps to the same code again.
            QCOMPARE(platform::mapErrno(platform::errnoOf(code), access), code);
        }
    }
}

void TstDosError::errnoOf_data()
{
    QTest::addColumn<long>("code");
    QTest::addColumn<int>("err");

    QTest::newRow("205") << 205L << ENOENT;
    QTest::newRow("221") << 221L << ENOSPC;
    QTest::newRow("223") << 223L << EACCES;
    QTest::newRow("224") << 224L << EACCES;
    QTest::newRow("1000+EIO") << 1000L + EIO << EIO;
    QTest::newRow("232 has none") << 232L << 0;
    QTest::newRow("116 has none") << 116L << 0;
    QTest::newRow("0 has none") << 0L << 0;
}

void TstDosError::errnoOf()
{
    QFETCH(long, code);
    QFETCH(int, err);
    QCOMPARE(platform::errnoOf(code), err);
}

void TstDosError::fault_data()
{
    QTest::addColumn<long>("code");
    QTest::addColumn<QByteArray>("header"); // null: no header
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray notFound(std::strerror(ENOENT));
    QTest::newRow("205 bare") << 205L << QByteArray() << 200 << notFound;
    QTest::newRow("205 with header") << 205L << QByteArray("Fehler 205") << 150
                                     << QByteArray("Fehler 205: ") + notFound;
    // This header is empty but not null, so Fault gets a pointer to an empty string and must still
    // leave out the colon.
    QTest::newRow("empty header is none") << 205L << QByteArray("") << 150 << notFound;
    QTest::newRow("221 disk full") << 221L << QByteArray() << 200 << QByteArray(std::strerror(ENOSPC));
    QTest::newRow("224 read protected") << 224L << QByteArray() << 200 << QByteArray(std::strerror(EACCES));
    QTest::newRow("errno without row")
        << 1000L + EIO << QByteArray() << 200 << QByteArray(std::strerror(EIO));
    QTest::newRow("232") << 232L << QByteArray() << 200 << QByteArray("no more entries in directory");
    QTest::newRow("116") << 116L << QByteArray() << 200 << QByteArray("required argument missing");
    QTest::newRow("118") << 118L << QByteArray() << 200 << QByteArray("wrong number of arguments");
    QTest::newRow("120") << 120L << QByteArray() << 200 << QByteArray("line too long");
    QTest::newRow("115") << 115L << QByteArray() << 200 << QByteArray("bad number");
    QTest::newRow("0 is empty") << 0L << QByteArray() << 200 << QByteArray("");
    QTest::newRow("0 with header is empty") << 0L << QByteArray("Fehler 0") << 200 << QByteArray("");
    // The size includes the closing zero byte, so 10 leaves room for the nine characters of
    // "Fehler: n".
    QTest::newRow("cut") << 232L << QByteArray("Fehler") << 10 << QByteArray("Fehler: n");
    // Three bytes fit before the zero byte, but the ö takes the third and fourth, so it is dropped
    // whole and "Gr" remains.
    QTest::newRow("cut at UTF-8 boundary") << 232L << QByteArray("Größe") << 4 << QByteArray("Gr");
    QTest::newRow("size 1") << 232L << QByteArray() << 1 << QByteArray("");
}

void TstDosError::fault()
{
    QFETCH(long, code);
    QFETCH(QByteArray, header);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    // Sixteen marker bytes follow the size that Fault is told; the last check finds them unchanged
    // unless something was written past the limit.
    QByteArray buf(size + 16, '\x7f');
    const size_t n = Fault(code, header.isNull() ? nullptr : header.constData(), buf.data(), size);
    QCOMPARE(QByteArray(buf.constData()), expected);
    // The result is the length of the text as stored, after any cut and without the zero byte.
    QCOMPARE(n, static_cast<size_t>(expected.size()));
    QCOMPARE(buf.mid(size), QByteArray(16, '\x7f'));
}

void TstDosError::lastErrorIsPerThread()
{
    SetIoErr(ERROR_OBJECT_NOT_FOUND);
    // The start value differs from the expected 0, so the check also shows that the thread really
    // ran.
    long seen = -1;
    std::thread other([&seen] {
        seen = IoErr();
        SetIoErr(ERROR_DISK_FULL);
    });
    // The join makes it valid to read seen here, and it puts the other thread's SetIoErr before
    // the last check.
    other.join();
    QCOMPARE(seen, 0L);
    QCOMPARE(IoErr(), long(ERROR_OBJECT_NOT_FOUND));
}

QTEST_GUILESS_MAIN(TstDosError)
#include "tst_doserror.moc"
