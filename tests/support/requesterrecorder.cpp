// The requester recorder: the one helper of the tests that needs the windows' library.
#include "ui/frame/requester.h"
#include "support/testsupport.h"

namespace testsupport {

RequesterRecorder::RequesterRecorder()
{
    setRequesterHook([this](unsigned long kind, const char* body, const char* buttons) -> unsigned long {
        seen.push_back({kind, body ? body : "", buttons ? buttons : ""});
        if (answers.empty())
            return 0;
        unsigned long a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
}

RequesterRecorder::~RequesterRecorder()
{
    setRequesterHook(nullptr);
}

} // namespace testsupport
