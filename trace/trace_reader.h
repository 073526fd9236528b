// Reading a trace: every line checked against the format and the library's
// tables. Bad input gives the first bad line and what is wrong with it;
// nothing is half-read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "hub/nodes.h"

namespace trace {

struct TraceHeader {
    int version = 0;
    std::string tool;
    std::string arch;
    std::string source;
    unsigned presentNodes = 0;  // bit n: HubNode n
    uint32_t tables = 0;
};

enum class Op { Access, Open, Ioctl };

struct TraceEvent {
    size_t line = 0;  // 1-based line in the file
    uint64_t seq = 0;
    uint64_t micros = 0;
    long thread = 0;
    Op op = Op::Access;
    HubNode node = HubNode::Stm401;
    int mode = 0;   // access
    int flags = 0;  // open
    uint32_t code = 0;
    std::string name;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;  // resolved: equal to `in` when the line says unchanged
    bool unchanged = false;
    int result = 0;
    int error = 0;  // only for a result of -1
};

struct Trace {
    TraceHeader header;
    std::vector<TraceEvent> events;
};

struct ReadResult {
    bool ok = false;
    Trace trace;
    size_t errorLine = 0;
    std::string error;  // "line N: what is wrong"
};

ReadResult readTraceText(const char* data, size_t size);
ReadResult readTraceFile(const std::string& path);

const char* opName(Op op);

}  // namespace trace
