// A trace file being written: numbers the events, stamps them, and puts
// each line out whole, so a process that dies leaves a trace that is whole
// up to its last line. Plain data in static storage; no heap, no C++
// runtime, no lock but a word of its own.
//
// It lives in other people's processes, so it never blocks them: a line is
// formatted before the sink's lock, which holds only its sequence number
// and its one write (the file's order is the numbers' order); a line that
// cannot be written now is dropped, counted, and the count given on the
// next line that is. A signal handler that makes a hub call while its
// thread is inside the sink has its line dropped that way instead of
// waiting on itself. A forked child never waits on its parent's lines: it
// writes a file of its own when the path names the process ("%p"), else
// it stops recording.
//
// The file is the sink's alone: created new (never a file that exists,
// never through a symlink, never a FIFO or device, mode 0600), kept on a
// high close-on-exec descriptor, and checked to be the same file before it
// is closed and before the first write after its number was touched.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_nodes.h"
#include "trace/write/ring_layout.h"

namespace trace {

// Bit n stands for HubNode n.
using PresentNodes = unsigned (*)();
// Android's property lookup, found at run time where there is one.
using PropertyGet = int (*)(const char* name, char* value);

// The clock every stamp counts on, in microseconds: a caller takes it when
// a call begins and hands it in with the call's outcome.
uint64_t clockMicros();

// The most exchanges a flight recorder keeps.
constexpr uint32_t kLongestRing = 65536;
// "N" for a ring of N exchanges: false unless 1 to kLongestRing in decimal.
bool parseRingSize(const char* text, uint32_t* size);

struct TraceSink {
    int state;  // SinkState in trace_sink.cpp; 0, all-zero static storage, is off
    int fd;
    bool warned;
    bool takeEmptyFile;
    const char* who;     // prefix of the one complaint on stderr
    const char* source;  // "sim", "recorder"
    PresentNodes presentNodes;
    int lock;  // futex word: 0 free, 1 held, 2 held with waiters
    uint64_t written;   // event lines written: the last sequence number
    uint64_t lost;      // event lines dropped
    uint64_t reported;  // dropped lines the trace has already said
    uint64_t size;      // the file's length after its last whole line
    uint64_t device;
    uint64_t inode;
    int touched;  // the descriptor's number was closed or taken: check it before the next write
    uint64_t startMicros;
    uint64_t startBootMicros;  // CLOCK_BOOTTIME when startMicros was taken
    char path[4096];  // as given; "%p" stands for the process id
    PropertyGet propertyGet;
    // A flight recorder: the last `ringSize` exchanges, kept in `ring`, the
    // file `path` names with kRingFileSuffix (made and mapped shared at the
    // first event), and written to `path` only around an exchange that
    // failed. 0: every exchange is written.
    uint32_t ringSize;
    uint32_t ringAfter;  // exchanges still to write after the last failure
    uint64_t windowEnd;  // the number after the last exchange written
    RingHeader* ring;

    // Records into `path`, opened at the first event (the header then
    // names the nodes `presentNodes` sees). With `openNow` the file is
    // opened at once and may also be an empty regular file of this user's
    // (one made to record into); then false, with errno, when it cannot be
    // written. A file that cannot be written is said once on stderr.
    bool start(const char* path, const char* owner, const char* source, PresentNodes presentNodes,
               bool openNow);
    // Before start: keep the last `exchanges` (1 to kLongestRing, as
    // parseRingSize reads them) in a ring file, and write them, the failure
    // and as many after it beside it whenever one fails.
    void keepRing(uint32_t exchanges);
    void stop();
    bool recording() const;

    // The trace's descriptor, -1 when none: the stand-ins keep the
    // program's close, dup2, dup3 and close_range off it.
    int descriptor() const;
    // Before `fd` is made into another file: the trace moves elsewhere
    // when `fd` is its descriptor.
    void stepAside(int fd);
    // The program closed the descriptors `first` to `last`: the next line
    // first checks that the trace's descriptor is still the trace.
    void sawClosed(unsigned first, unsigned last);

    // `began` is clockMicros() when the call began; 0 for a call answered
    // at once, stamped now with no duration.
    void access(HubNode node, int mode, int result, int error, uint64_t began);
    void open(HubNode node, int flags, int result, int error, uint64_t began);
    void ioctl(HubNode node, uint32_t code, const uint8_t* in, const uint8_t* out, size_t length,
               int result, int error, uint64_t began);
};

}  // namespace trace
