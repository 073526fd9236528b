// The reader of traces: `trace show` and `trace diff` as a person or a
// script sees them. The tool's subcommands only parse their arguments and
// call these.
#pragma once

#include <ostream>
#include <string>

#include "core/exit_status.h"
#include "trace/trace_reader.h"

namespace trace {

void showTrace(const Trace& trace, bool json, std::ostream& out);
// kExitOk or kExitDiffer. Compared are the exchanges, not when or on
// which thread they happened, nor the number an open returned. With
// `perThread` each thread's exchanges are compared in their own order, for
// two records of one run whose threads interleaved differently.
int diffTraces(const Trace& a, const Trace& b, bool json, bool perThread, std::ostream& out);

// Read the file(s), then show or diff; bad input goes to `err` with kExitBadInput.
int runTraceShow(const std::string& path, bool json, std::ostream& out, std::ostream& err);
int runTraceDiff(const std::string& a, const std::string& b, bool json, bool perThread, std::ostream& out,
                 std::ostream& err);

}  // namespace trace
