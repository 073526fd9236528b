#include "real_libc.h"

#include <fcntl.h>

#include "interpose/next.h"

namespace ambrix_sim {

int openNodeDescriptor(int flags) {
    // The mask drops O_CREAT, so the mode of 0 goes unused.
    return interpose::callOpen(interpose::Entry::open, AT_FDCWD, "/dev/null",
                               flags & (O_ACCMODE | O_CLOEXEC | O_NONBLOCK), 0);
}

void realCloseDescriptor(int fd) { interpose::callClose(interpose::Entry::close, fd); }

}  // namespace ambrix_sim
