// A trace file being written: numbers the events, stamps them, and puts
// each line out with one write(2), so a process that dies leaves a trace
// that is whole up to its last line. Plain data in static storage; no heap,
// no C++ runtime.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "hub/nodes.h"

namespace trace {

struct TraceSink {
    pthread_mutex_t lock;
    int fd;  // -1 (or 0 before start) while not writing
    bool writing;
    bool warned;
    uint64_t seq;
    uint64_t startMicros;
    const char* who;  // prefix of the one complaint on stderr

    // Opens `path` ("%p" in it stands for the process id), truncating it,
    // and writes the header. When the file cannot be written, says so once
    // on stderr and stays off. Returns whether it writes.
    bool start(const char* path, const char* owner, const char* source, unsigned presentNodes);
    void stop();

    void access(HubNode node, int mode, int result, int error);
    void open(HubNode node, int flags, int result, int error);
    void ioctl(HubNode node, uint32_t code, const uint8_t* in, const uint8_t* out, size_t length,
               int result, int error);
};

#define AMBRIX_TRACE_SINK_INITIALIZER {PTHREAD_MUTEX_INITIALIZER, -1, false, false, 0, 0, nullptr}

}  // namespace trace
