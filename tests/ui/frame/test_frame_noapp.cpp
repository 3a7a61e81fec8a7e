// Without a QApplication there is no box: the requester reports so on standard output.
#include <cstdio>
#include <string>

#include <QTest>

#include <unistd.h>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"

namespace {

// Captures what the process writes to standard output while the object lives.
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = dup(fileno(stdout));
        dup2(fileno(file_), fileno(stdout));
    }
    std::string finish()
    {
        std::fflush(stdout);
        dup2(saved_, fileno(stdout));
        close(saved_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(file_);
        return text;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

} // namespace

class TestFrameNoApp : public QObject {
    Q_OBJECT

private slots:
    void requesterWithoutApplication()
    {
        StdoutCapture capture;
        unsigned long result = DisplayRequester(2, "%s", "_Ja|_Nein", "Frage");
        std::string printed = capture.finish();
        QCOMPARE(result, 0UL); // counts as the rightmost button
        QCOMPARE(QString::fromStdString(printed), QString("Fehler: Requester kann nicht erzeugt werden !\n"));
    }

    void traceOnlyWhenDebugging_data()
    {
        QTest::addColumn<long>("debug");
        QTest::addColumn<QString>("expected");
        QTest::newRow("off") << 0L << "";
        QTest::newRow("on") << 1L << "scan DCIM: 3\n";
    }

    void traceOnlyWhenDebugging()
    {
        QFETCH(long, debug);
        QFETCH(QString, expected);
        gb_Debug = debug;
        StdoutCapture capture;
        trace("scan %s: %d\n", "DCIM", 3);
        std::string printed = capture.finish(); // trace flushes; nothing is left buffered
        gb_Debug = 0;
        QCOMPARE(QString::fromStdString(printed), expected);
    }
};

QTEST_APPLESS_MAIN(TestFrameNoApp)
#include "test_frame_noapp.moc"
