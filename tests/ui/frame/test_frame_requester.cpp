// Requesters (through the seam and as real message boxes) and the DOS error texts.
#include <cerrno>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "core/frame/catalog.h"
#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "platform/doserror.h"
#include "testconfig.h"

namespace {

// Filled in by answerBox while the box is still open, since the box is gone once DisplayRequester
// returns. found stays false if no visible message box was caught, so tests check it before
// trusting the other fields.
struct SeenBox {
    bool found = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QStringList labels; // left to right on screen
};

// Waits for the modal box, notes what it shows, and presses the button at index (or
// Escape for -1).
void answerBox(int index, SeenBox& seen)
{
    // Must be armed before the call that opens the box: that call blocks in the box's own event
    // loop, and the timer fires inside it. seen is captured by reference, so it has to outlive the
    // box.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, index, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come before the box is up; returning leaves the timer running for another try
        // 10 ms later. Waiting for visibility also means the buttons have been laid out, which the
        // sort by x below relies on.
        if (!box || !box->isVisible())
            return;
        // Stopped before the press, so events handled while the box closes cannot enter this
        // lambda a second time. deleteLater is needed because the timer is still emitting the
        // signal that runs this code.
        timer->stop();
        timer->deleteLater();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        QList<QAbstractButton*> buttons = box->buttons();
        // buttons() need not follow the screen order. Sorting by x makes index, and the recorded
        // labels, count from the left.
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* b : buttons)
            seen.labels << b->text();
        if (index < 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            buttons.at(index)->click();
    });
    timer->start();
}

bool validUtf8(const char* text)
{
    // Decoding turns a broken sequence into the replacement character, which encodes to other
    // bytes than the original. Only well-formed text survives the round trip unchanged.
    return QString::fromUtf8(text).toUtf8() == QByteArray(text);
}

} // namespace

// The tests reach the requester in two ways: answerBox operates a real message box, while a hook
// set with setRequesterHook receives the finished strings and supplies the result without a box.
class TestFrameRequester : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this after every test function and data row, even a failed one. The hooks capture
    // locals by reference, so none may stay installed once its test has returned; a leftover hook
    // would also keep the real-box tests from seeing a box.
    void cleanup() { setRequesterHook(nullptr); }

    void buttonNumbers_data()
    {
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("press"); // index from the left, -1 = Escape
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("result");

        // Results count from 1 at the left, but the rightmost button gives 0. "A|_B|C" therefore
        // yields 1, 2, 0, and a single button, being the rightmost, yields 0.
        QTest::newRow("one button") << "_Ok" << 0 << QStringList{"&Ok"} << 0;
        QTest::newRow("Ja") << "_Ja|_Nein" << 0 << QStringList{"&Ja", "&Nein"} << 1;
        QTest::newRow("Nein") << "_Ja|_Nein" << 1 << QStringList{"&Ja", "&Nein"} << 0;
        QTest::newRow("three, left") << "A|_B|C" << 0 << QStringList{"A", "&B", "C"} << 1;
        QTest::newRow("three, middle") << "A|_B|C" << 1 << QStringList{"A", "&B", "C"} << 2;
        QTest::newRow("three, right") << "A|_B|C" << 2 << QStringList{"A", "&B", "C"} << 0;
        QTest::newRow("Escape is the rightmost") << "_Ja|_Nein" << -1 << QStringList{"&Ja", "&Nein"} << 0;
        // An underscore marks the shortcut letter and becomes Qt's "&". A literal ampersand has to
        // be doubled, or Qt would take it for a shortcut marker: "Q&A" becomes "Q&&A".
        QTest::newRow("ampersand stays") << "Q&A|_Weg" << 0 << QStringList{"Q&&A", "&Weg"} << 1;
        // An empty button string still gives a box that can be closed, with a single Ok button.
        QTest::newRow("no labels") << "" << 0 << QStringList{"&Ok"} << 0;
    }

    // A real box, offscreen: title, icon, plain text, labels in order, the number returned.
    void buttonNumbers()
    {
        QFETCH(QString, buttons);
        QFETCH(int, press);
        QFETCH(QStringList, labels);
        QFETCH(int, result);

        SeenBox seen;
        answerBox(press, seen);
        // Named rather than temporary, because constData() points into it and must stay valid
        // during the call.
        QByteArray b = buttons.toUtf8();
        unsigned long got =
            DisplayRequester(2, "Fehler %ld beim kopieren <%s>", b.constData(), 205L, "IMG_1.JPG");
        QVERIFY(seen.found);
        QCOMPARE(got, static_cast<unsigned long>(result));
        QCOMPARE(seen.title, QString("Bildfuchs"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.text, QString("Fehler 205 beim kopieren <IMG_1.JPG>"));
        QCOMPARE(seen.labels, labels);
    }

    void seamGetsFormattedText()
    {
        unsigned long kind = 99;
        std::string body, buttons;
        // The hook copies both strings so they can be checked after the call. 7 is a number no
        // button of this one-button requester could give, which shows that the hook's result is
        // passed through unchanged.
        setRequesterHook([&](unsigned long k, const char* t, const char* b) -> unsigned long {
            kind = k;
            body = t;
            buttons = b;
            return 7;
        });
        // The arguments after the button string fill the placeholders of the body text: 12L the
        // count, the second text the ending about deletion.
        QCOMPARE(DisplayRequester(0, tx(STR_TX_CamCopiedOk), tx(STR_TX_Ok), 12L, tx(STR_TX_CamDelOk)), 7UL);
        QCOMPARE(kind, 0UL);
        QCOMPARE(QString::fromStdString(body), QString("Alle 12 Bilder wurden kopiert und gelöscht."));
        QCOMPARE(QString::fromStdString(buttons), QString("_Ok"));
    }

    // The text buffer holds 1023 bytes; a longer text is cut before a split character.
    void longMessages_data()
    {
        QTest::addColumn<int>("asciiBefore");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("expectedBytes");

        QTest::newRow("1023 exactly") << 1023 << "" << 1023;
        QTest::newRow("1022 and a 2-byte char") << 1021 << "ä" << 1023;
        // 1022 + 2 = 1024 bytes, one too many. Cutting at 1023 would keep half of the "ä", so the
        // whole character goes and 1022 bytes remain.
        QTest::newRow("2-byte char split") << 1022 << "ä" << 1022;
        QTest::newRow("3-byte char split after 1") << 1022 << "€" << 1022;
        // 1021 + 3 = 1024: two of the three bytes would fit, and both must be dropped, leaving
        // 1021.
        QTest::newRow("3-byte char split after 2") << 1021 << "€" << 1021;
        QTest::newRow("4-byte char split after 3") << 1020 << "😀" << 1020;
        QTest::newRow("4-byte char fits") << 1019 << "😀" << 1023;
        QTest::newRow("far too long") << 5000 << "" << 1023;
    }

    void longMessages()
    {
        QFETCH(int, asciiBefore);
        QFETCH(QString, tail);
        QFETCH(int, expectedBytes);
        std::string body;
        setRequesterHook([&](unsigned long, const char* t, const char*) -> unsigned long {
            body = t;
            return 0;
        });
        // The trailing "zzz" pushes every row past 1023 bytes, so even the rows whose tail just
        // fits go through the cut.
        std::string message = std::string(size_t(asciiBefore), 'a') + tail.toStdString() + "zzz";
        DisplayRequester(2, "%s", "_Ok", message.c_str());
        QCOMPARE(int(body.size()), expectedBytes);
        QVERIFY(validUtf8(body.c_str()));
        // The result must be an unaltered prefix: the cut only drops bytes and puts no ellipsis or
        // replacement in their place.
        QCOMPARE(body, message.substr(0, body.size()));
    }

    void longMessageShownWhole()
    {
        SeenBox seen;
        answerBox(0, seen);
        // ASCII only, so 1023 bytes are also 1023 characters and the size of the QString can be
        // compared directly.
        std::string message(1023, 'x');
        DisplayRequester(0, "%s", "_Ok", message.c_str());
        QVERIFY(seen.found);
        QCOMPARE(seen.text.size(), 1023);
    }

    void errorString_data()
    {
        QTest::addColumn<long>("code");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("err"); // errno whose text follows, 0 = any

        QTest::newRow("205") << 205L << "Fehler 205: Objekt nicht gefunden" << 0;
        QTest::newRow("221") << 221L << "Fehler 221: Datenträger ist voll" << 0;
        // Codes from 1000 up carry an errno value, here 1000 + EIO, and take their text from
        // strerror.
        QTest::newRow("no text of our own") << 1000L + EIO << "Fehler 1005: " << EIO;
        // "Fehler 1234567" is cut to its first 11 characters, "Fehler 1234", before the colon and
        // space are added.
        QTest::newRow("header cut to 11") << 1234567L << "Fehler 1234: " << 0;
    }

    void errorString()
    {
        QFETCH(long, code);
        QFETCH(QString, header);
        QFETCH(int, err);
        // Copied into a QString at once, because the returned buffer is overwritten by the next
        // call.
        QString text = QString::fromUtf8(baueErrorStr(code));
        QVERIFY2(text.startsWith(header), qPrintable(text));
        if (err)
            QCOMPARE(text, header + QString::fromLocal8Bit(std::strerror(err)));
        QVERIFY(std::strlen(baueErrorStr(code)) < 150);
    }

    void errorStringSharesItsBuffer()
    {
        char* a = baueErrorStr(205);
        char* b = baueErrorStr(221);
        QCOMPARE(static_cast<void*>(a), static_cast<void*>(b));
        // Read through a after the second call: it now shows the text for 221, not 205. Callers
        // must use or copy a result before asking for another.
        QCOMPARE(QString::fromUtf8(a), QString::fromUtf8("Fehler 221: Datenträger ist voll"));
        QCOMPARE(static_cast<void*>(FaultStr(205)), static_cast<void*>(FaultStr(0)));
    }

    // Every code the platform layer maps has a text of its own in both languages; a code
    // without one keeps the host's text.
    void faultStringInBothLanguages_data()
    {
        QTest::addColumn<long>("code");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        const auto host = [](int err) { return QString::fromLocal8Bit(std::strerror(err)); };
        QTest::newRow("103") << 103L << "Nicht genügend Speicher"
                             << "not enough memory available";
        QTest::newRow("115") << 115L << "Ungültige Zahl"
                             << "bad number";
        QTest::newRow("116") << 116L << "Notwendiges Argument fehlt"
                             << "required argument missing";
        QTest::newRow("118") << 118L << "Falsche Anzahl von Argumenten"
                             << "wrong number of arguments";
        QTest::newRow("120") << 120L << "Zeile zu lang"
                             << "line too long";
        QTest::newRow("202") << 202L << "Objekt wird benutzt"
                             << "object in use";
        QTest::newRow("203") << 203L << "Objekt existiert bereits"
                             << "object already exists";
        QTest::newRow("205") << 205L << "Objekt nicht gefunden"
                             << "object not found";
        QTest::newRow("212") << 212L << "Objekt hat den falschen Typ"
                             << "object is not of the required type";
        QTest::newRow("214") << 214L << "Datenträger ist schreibgeschützt"
                             << "disk is write-protected";
        QTest::newRow("215") << 215L << "Umbenennen über Datenträger hinweg nicht möglich"
                             << "rename across devices attempted";
        QTest::newRow("216") << 216L << "Verzeichnis ist nicht leer"
                             << "directory not empty";
        QTest::newRow("221") << 221L << "Datenträger ist voll"
                             << "disk is full";
        QTest::newRow("222") << 222L << "Datei ist löschgeschützt"
                             << "file is protected from deletion";
        QTest::newRow("223") << 223L << "Datei ist schreibgeschützt"
                             << "file is write-protected";
        QTest::newRow("224") << 224L << "Datei ist lesegeschützt"
                             << "file is read-protected";
        QTest::newRow("232") << 232L << "Keine weiteren Einträge im Verzeichnis"
                             << "no more entries in directory";
        QTest::newRow("EIO, no text of ours") << 1000L + EIO << host(EIO) << host(EIO);
    }
    void faultStringInBothLanguages()
    {
        QFETCH(long, code);
        QFETCH(QString, german);
        QFETCH(QString, english);
        // Checked before a catalog is set, so this is the built-in German text.
        QCOMPARE(QString::fromUtf8(FaultStr(code)), german);
        Catalog en;
        QVERIFY(en.loadFile(BF_SOURCE_DIR "/catalogs/en/Bildfuchs.catalog"));
        gb_Catalog = &en;
        const QString translated = QString::fromUtf8(FaultStr(code));
        const QString withHeader = QString::fromUtf8(baueErrorStr(code));
        // Reset before the comparisons, since a failing QCOMPARE returns at once and would leave
        // the global pointing at the destroyed local catalog. The texts were copied into QStrings
        // above for the same reason.
        gb_Catalog = nullptr;
        QCOMPARE(translated, english);
        // The header limit of 11 characters plus colon and space makes 13. The longest header
        // here, "Error 1005: ", has 12, so nothing is lost.
        QCOMPARE(withHeader, QStringLiteral("Error %1: ").arg(code).left(13) + english);
    }

    void faultString()
    {
        QCOMPARE(QString::fromUtf8(FaultStr(205)), QString::fromUtf8("Objekt nicht gefunden"));
        // Code 0 is no error: a neutral text without header.
        char expected[200];
        // The expected text comes from the platform layer itself, so the test does not fix its
        // wording. A null header must leave no stray colon in front, which the last check covers.
        platform::Fault(0, nullptr, expected, sizeof(expected));
        QCOMPARE(QByteArray(FaultStr(0)), QByteArray(expected));
        QVERIFY(!QByteArray(FaultStr(0)).contains("Fehler"));
        QVERIFY(!QByteArray(FaultStr(0)).startsWith(":"));
    }

    void activeScreen()
    {
        // Checked first, because two null pointers would pass the comparison below.
        QVERIFY(getActiveScreen());
        QCOMPARE(getActiveScreen(), QGuiApplication::primaryScreen());
    }
};

// Creates the QApplication that the real message boxes and the screen query need.
QTEST_MAIN(TestFrameRequester)
#include "test_frame_requester.moc"
