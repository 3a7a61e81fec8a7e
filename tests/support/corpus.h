#pragma once
// The picture corpus some tests compare against: BF_CORPUS_DIR, the build's
// BILDFUCHS_CORPUS_DIR. Where it (or the file a test needs) is missing, that test is
// skipped; where the environment says CI=true it fails, since there the corpus must be
// present.
#include <QCoreApplication>
#include <QString>
#include <QTest>

namespace testsupport {

// The corpus folder, or a path below it ("jpeg/x.jpg").
QString corpusPath(const QString& relative = {});
// True when a missing corpus is a failure: CI is "true".
bool corpusRequired();
// True when the corpus holds relative (a file or a folder). Otherwise the running test is
// skipped, or failed where the corpus is required, with a message naming what is missing,
// and the caller returns (BF_REQUIRE_CORPUS).
bool requireCorpus(const QString& relative, const char* file, int line);
// The exit code of a test program whose tests gave qtestResult: 77 (skipped, for ctest)
// when they passed but one was skipped for the corpus; a failure stays a failure.
int corpusExitCode(int qtestResult);

} // namespace testsupport

#define BF_REQUIRE_CORPUS(relative)                                                                          \
    do {                                                                                                     \
        if (!::testsupport::requireCorpus((relative), __FILE__, __LINE__))                                   \
            return;                                                                                          \
    } while (false)

// The main function of a test program that uses the corpus: QTEST_MAIN's (with the
// application class given), with corpusExitCode. Its ctest entry has SKIP_RETURN_CODE 77
// (bf_corpus_test in tests/CMakeLists.txt).
#define BF_CORPUS_TEST_MAIN(TestObject, Application)                                                         \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        Application app(argc, argv);                                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return ::testsupport::corpusExitCode(QTest::qExec(&tc, argc, argv));                                 \
    }
