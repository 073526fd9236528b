// One trace line, formatted by hand into a caller's buffer: no heap, no
// C++ runtime, the same bytes from the simulated hub and from the recorder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_nodes.h"

namespace trace {

// The longest line: an ioctl with two 255-byte buffers in hex, and room to spare.
constexpr size_t kMaxLineLength = 1536;

struct Stamp {
    uint64_t seq;
    uint64_t micros;  // when the call began, since the trace started
    long thread;
    // Lines dropped since the line before this one; said only when not 0.
    uint64_t dropped = 0;
    uint64_t durMicros = 0;  // how long the call took
    long process = 0;        // the id of the process that made the call
};

// Where a trace was recorded, for its header. Each text is NUL-terminated;
// `buildFingerprint` is left out of the header when empty.
struct Origin {
    const char* clock;          // the clock "t_us" counts on
    uint64_t clockStartMicros;  // that clock at the trace's start
    // CLOCK_BOOTTIME at the same moment: the platform's system traces count
    // on it, and it moves away from CLOCK_MONOTONIC with every suspend.
    uint64_t boottimeStartMicros;
    const char* startUtc;       // the wall-clock time then
    const char* kernel;
    const char* process;
    const char* buildFingerprint;
    long processId;
    const char* bootId;  // the kernel's boot id; left out of the header when empty
};

// Bit n of `presentNodes` stands for HubNode n. `source` says who wrote the
// trace ("sim", "recorder"). Each returns the length, newline included.
size_t formatHeader(char* out, const char* source, unsigned presentNodes, const Origin& origin);
// "2026-12-24T22:50:51.123456Z" for microseconds since 1970 in UTC, without
// the C library's time zone (and its lock); `out` holds 32 bytes.
size_t formatUtc(char* out, uint64_t micros);
size_t formatAccess(char* out, const Stamp& stamp, HubNode node, int mode, int result, int error);
size_t formatOpen(char* out, const Stamp& stamp, HubNode node, int flags, int result, int error);
// `in` and `out` are the `length` bytes of the buffer before and after the
// request. The errno is written only for a result of -1: only then does it
// carry a reason.
size_t formatIoctl(char* line, const Stamp& stamp, HubNode node, uint32_t code, const uint8_t* in,
                   const uint8_t* out, size_t length, int result, int error);

}  // namespace trace
