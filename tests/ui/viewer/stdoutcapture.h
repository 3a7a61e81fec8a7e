/*
 * Points file descriptor 1 at a file, so writes from child processes that inherit it land there
 * too, until text() or the destructor puts the saved descriptor back.
 */
#pragma once
// Collects what the program writes to standard output while it lives (trace lines).
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "support/testsupport.h"

class StdoutCapture {
public:
    explicit StdoutCapture(const std::string& file) : path(file)
    {
        // Flushed before the switch, or earlier text still in the buffer would land in the file.
        std::fflush(stdout);
        saved = ::dup(1);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutCapture() { restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string text()
    {
        restore();
        return testsupport::readFile(path);
    }

private:
    void restore()
    {
        // -1 means already restored, so the destructor does nothing after text().
        if (saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        saved = -1;
    }
    std::string path;
    int saved = -1;
};
