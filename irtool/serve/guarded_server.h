// The HTTP server the workbench answers with: the library's, each
// connection on a worker of its own (up to kMostWorkers at once, so that
// slow and idle callers leave workers for the next), read and written
// through a ConnectionStream, which bounds what a caller may hold.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <httplib.h>

#include "serve/connection_stream.h"

namespace ambrix_ir::serve {

class GuardedServer : public httplib::Server {
public:
    // Beyond it, a connection waits for a worker; the deadlines end a
    // slow or idle one within seconds.
    static constexpr size_t kMostWorkers = sizeof(void*) == 4 ? 128 : 512;

    explicit GuardedServer(const ConnectionLimits& limits = {});

    const ConnectionLimits& limits() const { return limits_; }

    // After bind_to_port: the kernel holds as many connections not yet
    // accepted as it may (SOMAXCONN), not the library's 5, beyond which a
    // caller's connection waits on retries of a second and more.
    void deepenBacklog();

    // Of the request this thread answers, called from its handlers: the
    // most bytes its body may have (before the body is read, none), that
    // the connection ends after its answer (a refusal that leaves a body
    // unread), and why its body could not be read.
    static void limitBody(uint64_t bytes);
    static void closeAfterAnswer();
    static ReadFault readFault();
    static uint64_t bodyLimit();

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
};

}  // namespace ambrix_ir::serve
