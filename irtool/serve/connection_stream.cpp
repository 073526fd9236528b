/*
 * Carries HTTP requests and answers over one socket, under time and size limits. nextRequest
 * resets the counts and waits for a request's first bytes; read then refills a buffer and hands
 * out header bytes until the blank line, and body bytes after it. Waiting for the socket goes
 * through await, which also gives up once the listening socket is marked invalid. When a limit
 * stops a read, fault_ holds the reason.
 */
#include "serve/connection_stream.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>

namespace ambrix_ir::serve {

namespace {

// The longest a wait goes without looking whether the server stops.
constexpr std::chrono::milliseconds kStopLook{200};

// Leaves `ip` and `port` as they were when the address cannot be turned into text.
void addressOf(const sockaddr_storage& address, socklen_t size, std::string& ip, int& port) {
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        return;
    }
    ip = host;
    if (address.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, const std::atomic<socket_t>& listening,
                                   const ConnectionLimits& limits)
    : fd_(fd), listening_(listening), limits_(limits) {}

bool ConnectionStream::await(short events, Clock::time_point deadline) const {
    for (;;) {
        if (listening_ == INVALID_SOCKET) return false;
        Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        // Rounded up, because a remainder of 0.4 ms cut to 0 would make poll return at once, over
        // and over until the deadline. The cap brings the loop back to the stop test above at
        // least every 200 ms.
        auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), kStopLook);
        pollfd polled{fd_, events, 0};
        int ready = poll(&polled, 1, static_cast<int>(wait.count()));
        // An error or a hang-up is for the read or write to tell.
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
}

bool ConnectionStream::nextRequest(bool first) {
    inHeaders_ = true;
    headerCount_ = lineLength_ = lines_ = 0;
    bodyLimit_ = bodyCount_ = 0;
    fault_ = ReadFault::None;
    headersBy_ = Clock::now() + limits_.headers;
    // Bytes of this request may have come along with the last one. They are no longer in the
    // socket, so polling for them could wait in vain.
    if (from_ < to_) return true;
    if (first) return await(POLLIN, headersBy_);
    if (!await(POLLIN, Clock::now() + limits_.idle)) return false;
    // On a kept connection the quiet time before a request is measured by the idle limit; the time
    // for headers starts anew when bytes arrive. A first request has one deadline for both.
    headersBy_ = Clock::now() + limits_.headers;
    return true;
}

void ConnectionStream::drain(std::chrono::milliseconds most, size_t bytes) {
    // Tells the peer that the answer is complete while its remaining bytes are still read. Closing
    // a socket with unread data can send a reset, which may cost the peer the answer.
    shutdown(fd_, SHUT_WR);
    Clock::time_point until = Clock::now() + most;
    size_t dropped = 0;
    while (dropped < bytes && await(POLLIN, until)) {
        // Overwrites the read buffer without moving from_ and to_, so no read of a request may
        // follow.
        ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (got == 0 || (got < 0 && errno != EINTR)) return;
        if (got > 0) dropped += static_cast<size_t>(got);
    }
}

ConnectionStream::Clock::time_point ConnectionStream::readDeadline() const {
    // Headers share one fixed deadline, so sending them a byte at a time gains nothing. For the
    // body the limit starts again at each wait.
    return inHeaders_ ? headersBy_ : Clock::now() + limits_.bodyStall;
}

bool ConnectionStream::is_readable() const { return from_ < to_ || await(POLLIN, readDeadline()); }

bool ConnectionStream::is_writable() const { return await(POLLOUT, Clock::now() + limits_.writeStall); }

// Counts header bytes and stops just past the blank line, so that what follows counts as body. The
// line state lives in members, so a blank line split between two reads is still found. "GET /
// HTTP/1.1\r\n\r\n" gives 18: 16 for the first line and 2 for the blank one.
size_t ConnectionStream::headerBytes(size_t most) {
    size_t count = 0;
    while (count < most && from_ + count < to_) {
        char c = buffer_[from_ + count++];
        ++headerCount_;
        if (c == '\n') {
            // An empty line before any other line does not end the headers.
            if (lineLength_ == 0 && lines_ > 0) {
                inHeaders_ = false;
                break;
            }
            ++lines_;
            lineLength_ = 0;
        } else if (c != '\r') {
            ++lineLength_;
        }
    }
    return count;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // Refills only when everything buffered was handed out, since recv writes from the start of
    // the buffer.
    if (from_ == to_) {
        if (!await(POLLIN, readDeadline())) {
            fault_ = inHeaders_ ? ReadFault::HeadersLate : ReadFault::BodyStalled;
            return -1;
        }
        ssize_t got;
        do {
            got = recv(fd_, buffer_.data(), buffer_.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // An end or error among the headers sets no fault; within a body it means the body is
            // incomplete.
            if (!inHeaders_) fault_ = ReadFault::BodyCut;
            return got;
        }
        from_ = 0;
        to_ = static_cast<size_t>(got);
    }
    size_t count;
    if (inHeaders_) {
        count = headerBytes(size);
        if (headerCount_ > limits_.headerBytes) {
            fault_ = ReadFault::HeadersLong;
            return -1;
        }
    } else {
        count = std::min(size, to_ - from_);
        // A chunked body's framing is allowed for: a sixteenth more, and 4 KiB.
        if (bodyCount_ + count > bodyLimit_ + bodyLimit_ / 16 + 4096) {
            // With a bodyLimit_ of 1600, 1600 + 100 + 4096 = 5796 bytes pass. The test precedes
            // the copy, so the piece that goes over is not handed out.
            fault_ = ReadFault::BodyTooLong;
            return -1;
        }
        bodyCount_ += count;
    }
    memcpy(ptr, buffer_.data() + from_, count);
    from_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would by default end the process. Fewer bytes than `size` may be sent; the result
        // says how many.
        sent = send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) addressOf(address, size, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) addressOf(address, size, ip, port);
}

}  // namespace ambrix_ir::serve
