// A table redrawn in place on a terminal is garbled by any line written to
// the same terminal between two draws: the line moves the table down, and
// the next draw starts one row too low. While a HeldStderr lives, what the
// process writes to standard error (the tool's own notes, the hub's, the
// simulated hub's "changed by another process") is held in a pipe, for the
// table to write above itself before it redraws.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace ambrix_ir {

class HeldStderr {
public:
    // Holds standard error when it is the terminal `terminalFd` is; else
    // leaves it be, and take() has nothing.
    explicit HeldStderr(int terminalFd);
    // Puts standard error back and writes to it whatever was still held.
    ~HeldStderr();
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    // What was written since the last take, whole lines only.
    std::string take();

private:
    void drain();
    int saved_ = -1;  // standard error as it was
    int pipe_ = -1;   // the pipe's end the reader drains
    std::thread reader_;
    std::mutex mutex_;
    std::string held_;
};

}  // namespace ambrix_ir
