// The recorder's own system calls, in a file that may include the system
// headers (record.cpp, defining the stand-ins, cannot).
#pragma once

#include <stddef.h>

namespace recorder {

// Copies of the caller's bytes that report a bad address instead of
// faulting: the recorder reads a request's buffer only as the kernel would,
// and a buffer the driver would answer EFAULT for is no crash. Returns how
// many of the `length` bytes at `from` could be read, from the first on.
// A buffer in the frames of the calling thread's own stack (where callers
// keep theirs) is copied directly; any other through the kernel.
size_t copyFromCaller(void* to, const void* from, size_t length);

// The process id, asked once and again after a fork.
long processId();

// Says `text` on stderr.
void say(const char* text);

}  // namespace recorder
