// An event line read in the one shape the writer gives it (trace_line.cpp):
// its keys in the writer's order, no space, no escape, numbers without
// leading zeros. Read in one pass over the text, without a JSON tree, the
// hex buffers decoded straight into the event's own. Any other line, or
// one a reader refuses, is left to the full JSON reading, which reads it or
// says why not: what this accepts reads the same there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "trace/read/trace_reader.h"

namespace trace {

// True when the line (without its newline, checked as text) is in the
// writer's shape and every value reads: `event` is then the line's event
// but for `line`, and but for the answered check, which the caller makes.
// False otherwise, with `event` left in no particular state.
bool readWrittenEvent(const char* text, size_t length, uint64_t expectedSeq, int version, TraceEvent& event);

}  // namespace trace
