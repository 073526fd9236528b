// A hub trace as a Perfetto trace (its native protobuf format), to see the
// hub's exchanges beside the rest of the system in Perfetto's UI.
#pragma once

#include <ostream>
#include <string>

#include "core/exit_status.h"

namespace trace {

// Streams the packets to `out`: a clock snapshot of CLOCK_BOOTTIME and
// CLOCK_MONOTONIC at the trace's start (the monotonic clock alone when the
// header has no boot time; none, said on `err` and on the process track,
// when it names no clock); a process track per process with a named track
// per thread and under it one per node; a slice per exchange named by its
// request with its result, errno and decoded values as arguments (for an
// IR_CONFIG_SET the members it changed); a counter track per LED analytics
// and state field; a flow from an IR_CONFIG_GET to the IR_CONFIG_SET that
// follows it. Each thread's packets are a sequence of their own, in time.
int exportPerfetto(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace trace
