// Commands that run until stopped (watch, apply --watch): SIGINT and
// SIGTERM end their loop, not the process, so what they gathered is still
// written and the exit status still says how it went.
#pragma once

#include <signal.h>

namespace ambrix_ir {

class Interruption {
public:
    Interruption();   // catches SIGINT and SIGTERM, without SA_RESTART: a sleep returns
    ~Interruption();  // the handlers before it back
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    bool requested() const;

private:
    struct sigaction previousInterrupt_, previousTerminate_;
};

}  // namespace ambrix_ir
