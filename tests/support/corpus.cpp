/*
 * Turns a missing corpus file into a skip or a failure of the running test and remembers a skip in
 * a process-wide flag, from which the program's exit code is worked out once the tests have run.
 */
#include "support/corpus.h"

#include <QFileInfo>

#include "testconfig.h"

namespace testsupport {

namespace {

constexpr int kSkipped = 77;
bool skippedForCorpus = false;

} // namespace

QString corpusPath(const QString& relative)
{
    const QString dir = QString::fromUtf8(BF_CORPUS_DIR);
    return relative.isEmpty() ? dir : dir + "/" + relative;
}

bool corpusRequired()
{
    return qgetenv("CI") == "true";
}

bool requireCorpus(const QString& relative, const char* file, int line)
{
    if (QFileInfo::exists(corpusPath(relative)))
        return true;
    QString message = QFileInfo::exists(corpusPath())
                          ? "the picture corpus at " + corpusPath() + " lacks " + relative
                          : "no picture corpus at " + corpusPath() + " (BILDFUCHS_CORPUS_DIR)";
    if (corpusRequired()) {
        message += "; with CI=true the corpus is required";
        QTest::qFail(message.toUtf8().constData(), file, line);
    } else {
        skippedForCorpus = true;
        QTest::qSkip(message.toUtf8().constData(), file, line);
    }
    return false;
}

int corpusExitCode(int qtestResult)
{
    // A 77 that comes from Qt itself stands for failures, so it is passed on as 78 and cannot be
    // taken for a skip; 3 stays 3.
    if (qtestResult != 0)
        return qtestResult == kSkipped ? kSkipped + 1 : qtestResult;
    return skippedForCorpus ? kSkipped : 0;
}

} // namespace testsupport
