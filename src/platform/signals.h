#pragma once
// SIGINT and SIGTERM as a readable descriptor (the program's CTRL-C).
namespace platform {

// What consume() found: SIGINT (CTRL-C) and SIGTERM (a logout) are told apart.
enum : int { BREAK_INTERRUPT = 1, BREAK_TERMINATE = 2 };

class BreakSignal {
public:
    BreakSignal() = default;
    ~BreakSignal();
    BreakSignal(const BreakSignal&) = delete;
    BreakSignal& operator=(const BreakSignal&) = delete;
    bool open(); // blocks SIGINT/SIGTERM and opens a signalfd
    int fd() const { return fd_; }
    // Reads the pending signals: the BREAK_ bits of those that were there, 0 for none.
    int consume();
    // Whether a signal waits to be consumed: one look (poll with timeout 0), nothing read.
    bool pending() const;

private:
    int fd_ = -1;
    int blockedHere_ = 0; // what open() changed (blocked signals, forwarder), undone on destruction
};

} // namespace platform
