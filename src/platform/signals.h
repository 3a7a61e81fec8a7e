#pragma once
// SIGINT and SIGTERM as a readable descriptor (the program's CTRL-C).
namespace platform {

class BreakSignal {
public:
    BreakSignal() = default;
    ~BreakSignal();
    BreakSignal(const BreakSignal&) = delete;
    BreakSignal& operator=(const BreakSignal&) = delete;
    bool open(); // blocks SIGINT/SIGTERM and opens a signalfd
    int fd() const { return fd_; }
    bool consume(); // reads pending signals; true when one was there

private:
    int fd_ = -1;
    int blockedHere_ = 0; // what open() changed (blocked signals, forwarder), undone on destruction
};

} // namespace platform
