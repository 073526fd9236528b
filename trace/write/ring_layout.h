// A flight recorder's ring file: the last N exchanges of a process in a file
// mapped shared, so that what the process stored is in the file whatever way
// it ends. The writer (trace_ring.cpp) and the reader (trace/read/ring_file.h)
// share this layout. No heap, no C++ runtime.
//
// The file is a header of kRingHeaderSize bytes, then N slots of
// sizeof(RingSlot). Exchange n (numbered from 0 in the order they were
// claimed) goes to slot n % N. A slot is guarded by two words: `begin` is
// made odd (2(n+1)+1) before anything else of the slot is stored, `end` and
// then `begin` are made 2(n+1) after the rest; a slot whose words differ, or
// are odd, was torn (a crash in the middle of it, or a write going on now)
// and is left out. Integers are in the byte order of the machine that wrote
// them: every architecture the recorder runs on is little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/request_codes.h"

namespace trace {

// A trace starts with '{': these bytes are no trace's.
constexpr char kRingMagic[8] = {'A', 'M', 'B', 'X', 'R', 'I', 'N', 'G'};
// Raised whenever a reader of the previous layout would misread a file.
constexpr uint32_t kRingLayout = 2;
constexpr size_t kRingHeaderSize = 4096;
// The header's "source" of a flight recorder's traces, the ring's and the
// one written beside it: their "dropped" counts are the exchanges it chose
// not to keep.
constexpr const char kFlightRecorderSource[] = "flight recorder";
// The ring file is the trace's name with this after it.
constexpr char kRingFileSuffix[] = ".ring";

enum class RingKind : uint8_t { Access = 0, Open = 1, Ioctl = 2 };

struct RingHeader {
    char magic[8];
    uint32_t layout;
    uint32_t headerSize;
    uint32_t slotSize;
    uint32_t slots;
    uint64_t claimed;      // exchanges numbered so far: the next one's number
    uint64_t startMicros;  // the clock at the start, the zero of "t_us"
    uint32_t headerLength;  // of `headerLine`, newline included
    uint32_t process;       // the id of the process whose exchanges these are
    // The header line of the trace the ring reads as.
    char headerLine[kRingHeaderSize - 48];
};
static_assert(sizeof(RingHeader) == kRingHeaderSize, "the header fills its page");

struct RingSlot {
    uint64_t begin;
    uint64_t began;  // the clock when the call began
    uint64_t duration;
    int64_t thread;
    uint32_t code;
    int32_t argument;  // the access mode or the open flags
    int32_t result;
    int32_t error;
    uint8_t kind;  // RingKind
    uint8_t node;  // HubNode
    uint16_t length;
    uint32_t reserved;
    uint8_t in[hub_request::kBlockBufferSize + 1];
    uint8_t out[hub_request::kBlockBufferSize + 1];
    uint64_t end;
};
static_assert(sizeof(RingSlot) == 576, "a slot's size is part of the layout");
static_assert(offsetof(RingSlot, end) == sizeof(RingSlot) - 8, "no padding before the end word");

constexpr uint64_t ringSlotBusy(uint64_t number) { return 2 * (number + 1) + 1; }
constexpr uint64_t ringSlotWhole(uint64_t number) { return 2 * (number + 1); }
// The number a whole slot's guard word stands for.
constexpr uint64_t ringSlotNumber(uint64_t whole) { return whole / 2 - 1; }

// The file's length for `slots` exchanges.
constexpr uint64_t ringFileSize(uint32_t slots) { return kRingHeaderSize + uint64_t(slots) * sizeof(RingSlot); }

}  // namespace trace
