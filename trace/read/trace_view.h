// The reader of traces: `trace show` and `trace diff` as a person or a
// script sees them. The tool's subcommands only parse their arguments and
// call these.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "core/exit_status.h"
#include "trace/read/trace_reader.h"

namespace trace {

// With `who` each exchange's text says which process and thread made it.
void showTrace(const Trace& trace, bool json, std::ostream& out, bool who = false);
// kExitOk or kExitDiffer. Compared are the exchanges, not when or on
// which thread they happened, nor the number an open returned. With
// `perThread` each thread's exchanges are compared in their own order, for
// two records of one run whose threads interleaved differently.
int diffTraces(const Trace& a, const Trace& b, bool json, bool perThread, std::ostream& out);

// Read the file(s), then show or diff; bad input goes to `err` with kExitBadInput.
int runTraceShow(const TraceSource& source, bool json, bool who, std::ostream& out, std::ostream& err);
int runTraceDiff(const TraceSource& a, const TraceSource& b, bool json, bool perThread, std::ostream& out,
                 std::ostream& err);

// The header as `trace show --json` gives it.
nlohmann::json headerJson(const TraceHeader& header);
// What the header says of where the trace came from beyond its first file,
// in the header's own keys; empty when it says nothing.
nlohmann::json originsJson(const TraceOrigins& origins);

// One event as `trace show` shows it: its lines of text and its item of
// --json. `before` is what the last IR_CONFIG_GET that read the block on
// the event's node read (see readsBlock), for an IR_CONFIG_SET's changes;
// null when there was none. Without `withText` the text is left empty.
struct ShownEvent {
    std::string text;
    nlohmann::json item;
};
ShownEvent showEvent(const TraceHeader& header, const TraceEvent& event, const std::vector<uint8_t>* before,
                     bool withText = true);
// An IR_CONFIG_GET that read the block, and a block write, shown against it.
bool readsBlock(const TraceEvent& event);
bool writesBlock(const TraceEvent& event);
// The members a block write changed (or, failed, would have) against
// `before`, named as showEvent names them; none for any other event.
std::vector<std::string> changedMembers(const TraceEvent& event, const std::vector<uint8_t>& before);
// The outcome as `trace show` says it: "ok", "opened", "version 33", "failed, EIO (...)".
std::string outcomeOf(const TraceEvent& event);

// What `trace diff` says of two traces held in memory, in text and in JSON
// at once, and where they part: the indexes (from 0, in each trace's own
// order) of the first exchanges that differ; for a trace that ends first,
// its count of events. Bad input: kExitBadInput with the reader's messages
// in `problems`, which also holds what it says of traces it read (a torn
// last line).
struct TraceDiff {
    int status = kExitOk;
    std::string text;
    nlohmann::json json;
    bool parted = false;
    size_t a = 0;
    size_t b = 0;
    std::string problems;
};
TraceDiff diffTraceTexts(const char* a, size_t sizeA, const char* b, size_t sizeB, bool perThread);

}  // namespace trace
