/*
 * Swaps in handlers for SIGINT and SIGTERM that only set a flag, and restores the previous ones on
 * destruction.
 */
#include "interruption.h"

namespace ambrix_ir {

namespace {

volatile sig_atomic_t gRequested;

extern "C" void noteInterruption(int) { gRequested = 1; }

}  // namespace

Interruption::Interruption() {
    // Cleared before the handlers go in, so a signal they catch is not wiped out.
    gRequested = 0;
    struct sigaction action = {};
    action.sa_handler = noteInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt_);
    sigaction(SIGTERM, &action, &previousTerminate_);
}

Interruption::~Interruption() {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
}

bool Interruption::requested() const { return gRequested != 0; }

}  // namespace ambrix_ir
