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

#include "frame/requester.h"
#include "frame/texts.h"
#include "platform/doserror.h"

namespace {

// These tests drive the requester in two ways and then check the DOS error texts. For a real
// message box, answerBox arms a timer first, DisplayRequester then blocks in the box, and the
// timer's callback fills a SeenBox and presses a button, so the order of the two calls matters.
// For the seam, setRequesterHook installs a lambda that receives the finished strings and supplies
// the return value, and cleanup removes it after the test. The error text tests compare
// baueErrorStr and FaultStr with the system's strerror and pin down that their results live in
// shared buffers.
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
    // The timer lives on the heap because this function returns before the first tick. The ticks
    // are delivered by the event loop that the modal box runs.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The caller's SeenBox is captured by reference and must outlive the box, while timer and
    // index are copied because they are locals of this function.
    QObject::connect(timer, &QTimer::timeout, [timer, index, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick that comes too early just returns, and the next one tries again 10 ms later.
        if (!box || !box->isVisible())
            return;
        // Stopping before the button is pressed keeps a second tick from appending the labels
        // twice. The timer is inside its own signal here, hence deleteLater instead of delete.
        timer->stop();
        timer->deleteLater();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        // The box's list need not follow the screen order, so the buttons are sorted by x and
        // index then counts from the left.
        QList<QAbstractButton*> buttons = box->buttons();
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

// Broken UTF-8 decodes to the replacement character, which encodes to other bytes than the
// original. A text ending in half an "ä" therefore fails the round trip.
bool validUtf8(const char* text)
{
    return QString::fromUtf8(text).toUtf8() == QByteArray(text);
}

} // namespace

class TestFrameRequester : public QObject {
    Q_OBJECT

private slots:
    // The hooks capture locals of a test function by reference, so none may survive into the next
    // test. Qt Test calls this after each data row as well.
    void cleanup() { setRequesterHook(nullptr); }

    // Buttons are numbered 1, 2 and so on from the left, but the rightmost returns 0: "A|_B|C"
    // gives 1, 2, 0. An underscore in a label becomes Qt's "&" shortcut mark.
    void buttonNumbers_data()
    {
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("press"); // index from the left, -1 = Escape
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("result");

        // A lone button is also the rightmost one, so it returns 0 and not 1.
        QTest::newRow("one button") << "_Ok" << 0 << QStringList{"&Ok"} << 0;
        QTest::newRow("Ja") << "_Ja|_Nein" << 0 << QStringList{"&Ja", "&Nein"} << 1;
        QTest::newRow("Nein") << "_Ja|_Nein" << 1 << QStringList{"&Ja", "&Nein"} << 0;
        QTest::newRow("three, left") << "A|_B|C" << 0 << QStringList{"A", "&B", "C"} << 1;
        QTest::newRow("three, middle") << "A|_B|C" << 1 << QStringList{"A", "&B", "C"} << 2;
        QTest::newRow("three, right") << "A|_B|C" << 2 << QStringList{"A", "&B", "C"} << 0;
        QTest::newRow("Escape is the rightmost") << "_Ja|_Nein" << -1 << QStringList{"&Ja", "&Nein"} << 0;
        // Qt would take a single "&" as a shortcut mark, so a literal one has to be doubled to
        // stay visible.
        QTest::newRow("ampersand stays") << "Q&A|_Weg" << 0 << QStringList{"Q&&A", "&Weg"} << 1;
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
        QByteArray b = buttons.toUtf8();
        unsigned long got =
            DisplayRequester(2, "Fehler %ld beim kopieren <%s>", b.constData(), 205L, "IMG_1.JPG");
        QVERIFY(seen.found);
        QCOMPARE(got, static_cast<unsigned long>(result));
        QCOMPARE(seen.title, QString("Bildfuchs"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        // The format matters for the name in angle brackets, which rich text could take for a tag
        // and hide.
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.text, QString("Fehler 205 beim kopieren <IMG_1.JPG>"));
        QCOMPARE(seen.labels, labels);
    }

    void seamGetsFormattedText()
    {
        // 99 differs from the kind passed below, so a hook that was not called would be noticed.
        unsigned long kind = 99;
        std::string body, buttons;
        setRequesterHook([&](unsigned long k, const char* t, const char* b) -> unsigned long {
            kind = k;
            body = t;
            buttons = b;
            // 7 is no number a one-button box would return, which shows that the hook's answer is
            // handed back unchanged.
            return 7;
        });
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
        QTest::newRow("2-byte char split") << 1022 << "ä" << 1022;
        QTest::newRow("3-byte char split after 1") << 1022 << "€" << 1022;
        // 1021 + 3 = 1024 is one byte too many. Two bytes of the character would still fit, but
        // both have to go, which leaves 1021.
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
        // The "zzz" pushes each row past 1023 bytes, so even the rows whose last character fits
        // are cut right behind it.
        std::string message = std::string(size_t(asciiBefore), 'a') + tail.toStdString() + "zzz";
        DisplayRequester(2, "%s", "_Ok", message.c_str());
        QCOMPARE(int(body.size()), expectedBytes);
        QVERIFY(validUtf8(body.c_str()));
        QCOMPARE(body, message.substr(0, body.size()));
    }

    void longMessageShownWhole()
    {
        SeenBox seen;
        answerBox(0, seen);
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

        QTest::newRow("205") << 205L << "Fehler 205: " << ENOENT;
        QTest::newRow("221") << 221L << "Fehler 221: " << ENOSPC;
        // The header is held to 11 characters before the colon: "Fehler 1234567" keeps "Fehler
        // 1234" and loses 567.
        QTest::newRow("header cut to 11") << 1234567L << "Fehler 1234: " << 0;
    }

    void errorString()
    {
        QFETCH(long, code);
        QFETCH(QString, header);
        QFETCH(int, err);
        QString text = QString::fromUtf8(baueErrorStr(code));
        QVERIFY2(text.startsWith(header), qPrintable(text));
        if (err)
            QCOMPARE(text, header + QString::fromLocal8Bit(std::strerror(err)));
        QVERIFY(std::strlen(baueErrorStr(code)) < 150);
    }

    void errorStringSharesItsBuffer()
    {
        // The second call overwrites what the first returned, so a caller that needs two texts at
        // once must copy the first. Here a ends up showing the text of 221.
        char* a = baueErrorStr(205);
        char* b = baueErrorStr(221);
        QCOMPARE(static_cast<void*>(a), static_cast<void*>(b));
        QCOMPARE(QString::fromUtf8(a), "Fehler 221: " + QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QCOMPARE(static_cast<void*>(FaultStr(205)), static_cast<void*>(FaultStr(0)));
    }

    void faultString()
    {
        QCOMPARE(QString::fromUtf8(FaultStr(205)), QString::fromLocal8Bit(std::strerror(ENOENT)));
        // Code 0 is no error: a neutral text without header.
        char expected[200];
        // With no header passed, Fault supplies the reference text that FaultStr(0) has to match.
        platform::Fault(0, nullptr, expected, sizeof(expected));
        QCOMPARE(QByteArray(FaultStr(0)), QByteArray(expected));
        QVERIFY(!QByteArray(FaultStr(0)).contains("Fehler"));
        QVERIFY(!QByteArray(FaultStr(0)).startsWith(":"));
    }

    void activeScreen()
    {
        QVERIFY(getActiveScreen());
        QCOMPARE(getActiveScreen(), QGuiApplication::primaryScreen());
    }
};

// Message boxes are widgets and need the QApplication that this macro creates.
QTEST_MAIN(TestFrameRequester)
#include "test_frame_requester.moc"
