// The simulated hub's own use of the C library behind the stand-ins: the
// real calls go through the one resolver of interpose/next.h; this adds the
// descriptor that stands for an open node.
//
// This header declares no libc names, so the file with the stand-ins can
// define them without clashing with the system headers' declarations.
#pragma once

namespace ambrix_sim {

// A real descriptor to stand for a node opened with `flags`: the null device
// with the access mode asked for, close-on-exec and non-blocking only when
// asked, so a child process inherits what it would inherit from a driver.
// -1 with errno set when even that fails.
int openNodeDescriptor(int flags);

void realCloseDescriptor(int fd);

}  // namespace ambrix_sim
