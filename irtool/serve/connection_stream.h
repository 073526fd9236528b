// One connection as the HTTP library reads and writes it, with the limits a
// caller cannot stretch: a request's line and headers must all come within
// a deadline from their first byte (a byte now and then does not extend
// it), a body must keep coming and stay within its request's limit as it
// comes over the wire, and an answer must keep going out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>

#include <httplib.h>

namespace ambrix_ir::serve {

struct ConnectionLimits {
    // From a request's first byte (a connection's first request: from the
    // connection) to the empty line after its headers.
    std::chrono::milliseconds headers{5000};
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idle{2000};
    // A body's read, or an answer's write, that moves no byte.
    std::chrono::milliseconds bodyStall{2000};
    std::chrono::milliseconds writeStall{5000};
    size_t headerBytes = size_t(64) << 10;
    // How much of a refused body is read and dropped after its answer.
    std::chrono::milliseconds drain{1000};
    size_t drainBytes = 1 << 20;
};

// Why a read failed: what the answer to the request says.
enum class ReadFault { None, HeadersLate, HeadersLong, BodyStalled, BodyCut, BodyTooLong };

class ConnectionStream final : public httplib::Stream {
public:
    // `listening` is the server's socket, INVALID_SOCKET once it stops: every
    // wait ends then.
    ConnectionStream(int fd, const std::atomic<socket_t>& listening, const ConnectionLimits& limits);

    // Waits for the next request's first byte: false when the connection
    // ended, stayed idle too long or the server stops. Then starts it: its
    // headers' deadline, no body yet.
    bool nextRequest(bool first);
    // The most bytes the body may have on the wire (chunks' framing too).
    void limitBody(uint64_t bytes) { bodyLimit_ = bytes; }
    uint64_t bodyLimit() const { return bodyLimit_; }
    ReadFault fault() const { return fault_; }
    // After an answer to a request whose body is left unread: the caller's
    // bytes, read and dropped for up to `most` and `bytes`, so that a
    // caller still sending can take the answer in before the close (with
    // bytes unread, it resets the connection) makes its send fail.
    void drain(std::chrono::milliseconds most, size_t bytes);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    using Clock = std::chrono::steady_clock;
    // Whether `events` came on the socket before `deadline`.
    bool await(short events, Clock::time_point deadline) const;
    Clock::time_point readDeadline() const;
    // Takes the bytes of the headers' phase from the buffer, one line
    // ending at a time, up to the empty line that ends them.
    size_t headerBytes(size_t most);

    int fd_;
    const std::atomic<socket_t>& listening_;
    ConnectionLimits limits_;
    std::array<char, 16384> buffer_{};
    size_t from_ = 0, to_ = 0;
    bool inHeaders_ = true;
    Clock::time_point headersBy_;
    size_t headerCount_ = 0, lineLength_ = 0, lines_ = 0;
    uint64_t bodyLimit_ = 0, bodyCount_ = 0;
    ReadFault fault_ = ReadFault::None;
};

}  // namespace ambrix_ir::serve
