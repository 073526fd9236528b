// A flight recorder's ring file (trace/write/ring_layout.h) read as the
// trace of the exchanges it holds, in the order they were numbered, under
// the header the recorder wrote into it. The file may be a running
// process's: each slot is taken only when its guard words agree before and
// after it is copied, so a read is a snapshot and stops no writer. A slot
// torn by a crash (or being written) is left out and counted.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <ostream>
#include <string>

namespace trace {

// Whether these bytes, or the file at `path`, begin as a ring file does.
bool isRingText(const char* data, size_t size);
bool isRingFile(const std::string& path);

// The tool's word for a ring file given where a trace was asked for.
std::string ringFileRefusal(const std::string& path);

struct RingContents {
    uint32_t slots = 0;
    uint64_t numbered = 0;  // exchanges the process stored: kept, overwritten or torn
    uint64_t kept = 0;
    uint64_t torn = 0;  // among the last `slots` numbered
};

// The trace the ring's bytes hold, written to `out`: its header line, then
// one line per exchange kept, numbered from 1, each gap said as "dropped"
// (left out by the flight recorder). False with the reason in `error` when
// the bytes are no ring file of this layout.
bool readRing(const unsigned char* data, size_t size, std::ostream& out, RingContents& contents,
              std::string& error);

// The file at `path` as readRing reads it: kExitOk, or kExitBadInput with
// the reason on `err`. What was left out is said on `err`.
int convertRingFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace trace
