// Blocks out of hub traces: the block an exchange read or wrote, and the
// block the device held at a point of the trace. The trace is read as a
// stream, so a trace of any length is held one line at a time.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "io.h"
#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"
#include "trace/read/trace_reader.h"

namespace ambrix_ir {

struct TracedBlock {
    stm401_ir_config block;
    HubKind hub;        // the hub of the node the block was exchanged with
    std::string label;  // "trace.jsonl#8: IR_CONFIG_GET on /dev/kovish"
};

// "FILE#SEQ": the trace and the sequence number, or nullopt for text that
// has no '#'. A '#' with no sequence number after it is bad input.
struct TraceReference {
    std::string path;
    uint64_t seq;
};
std::optional<TraceReference> traceReference(const std::string& text);

// The trace `path` names: the file, or the store's file when the tool runs
// over one. Refused as bad input (refuseNonTraceFile): standard input, and a
// flight recorder's ring file, with the command that turns it into a trace.
trace::TraceSource traceSource(const std::string& path, const ToolIo& io);
void refuseNonTraceFile(const std::string& path);

// "-": a trace is read from a regular file, whose size bounds what is held
// and whose lines a cut passes over unread, never from a pipe.
void refuseStandardInput(const std::string& path);

// The block that the IR_CONFIG_GET at `seq` read or the IR_CONFIG_SET
// wrote. Bad input (the trace, or an event that is no such exchange) throws
// the tool's bad-input error.
TracedBlock tracedBlock(const std::string& path, uint64_t seq, const ToolIo& io);

// The block the device held after event `at` (the end of the trace without
// one): the last block an IR_CONFIG_GET read or an IR_CONFIG_SET wrote
// successfully up to there.
TracedBlock heldBlock(const std::string& path, std::optional<uint64_t> at, const ToolIo& io);

}  // namespace ambrix_ir
