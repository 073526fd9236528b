/*
 * Decides from a request's plain facts whether it may reach its route, and makes the token that
 * decision depends on. refusal runs the checks in a fixed order and answers with the first that
 * fails; the helpers above it reduce Host headers and configured addresses to one comparable form.
 * newToken draws from the kernel's random source, and sameToken compares what a request brings
 * with it.
 */
#include "serve/request_checks.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

#include "serve/shown_input.h"

namespace ambrix_ir::serve {

namespace {

// Host names compare without regard to case; only ASCII letters change, whatever the locale.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// How a listen address appears in a Host header: an IPv6 one in brackets.
std::string asHostName(const std::string& address) {
    // "::1" becomes "[::1]"; an address already in brackets stays as it is.
    if (address.find(':') != std::string::npos && address.front() != '[') return "[" + address + "]";
    return address;
}

// Loopback names pass whatever the server listens on. A foreign name that resolves to loopback
// still arrives in Host as that name, so it does not match.
bool servedHost(const std::string& name, const ServerIdentity& server) {
    std::string host = lowered(name);
    if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return true;
    for (const std::string& allowed : server.allowedHosts) {
        if (host == lowered(asHostName(allowed))) return true;
    }
    // The test for empty matters: a missing Host header is compared as "", which would otherwise
    // equal the empty default of listen.
    return !server.listen.empty() && host == lowered(asHostName(server.listen));
}

// The host part of a Host header, without the port: "127.0.0.1",
// "[::1]", "localhost".
std::string hostName(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        // An IPv6 host has colons of its own, so the cut is at the bracket: "[::1]:8080" gives
        // "[::1]".
        size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
}

bool isApi(const std::string& path) { return path.compare(0, 5, "/api/") == 0; }

}  // namespace

// The larger limit is for this exact path and method; a POST to /api/files/x gets the JSON limit.
uint64_t bodyLimit(const std::string& method, const std::string& path) {
    return method == "POST" && path == "/api/files" ? kUploadBodyLimit : kJsonBodyLimit;
}

std::optional<Refusal> refusal(const RequestFacts& request, const ServerIdentity& server) {
    if (request.hostHeaders > 1) {
        // Which one a proxy or the checks read is anyone's guess.
        return Refusal{400, "the request has " + std::to_string(request.hostHeaders) +
                                " Host headers; one names the server"};
    }
    std::string host = request.host.value_or("");
    if (!servedHost(hostName(host), server)) {
        return Refusal{403, "the Host header names \"" + shownInput(host) + "\", not this server"};
    }
    if (request.origin && lowered(*request.origin) != "http://" + lowered(host)) {
        return Refusal{403, "the request comes from " + shownInput(*request.origin) +
                                ", not from this server's page (http://" + shownInput(host) + ")"};
    }
    if (request.fetchSite && lowered(*request.fetchSite) == "cross-site") {
        return Refusal{403, "Sec-Fetch-Site: cross-site: the request comes from another site's page"};
    }
    // Paths outside /api/ need no token, so the browser can load the page before any script can
    // send one.
    if (isApi(request.path) && !sameToken(request.token.value_or(""), server.token)) {
        return Refusal{403, std::string(request.token ? "a wrong" : "no") +
                                " X-Ambrix-Token: the API answers only with the token of the URL "
                                "the server printed"};
    }
    uint64_t limit = bodyLimit(request.method, request.path);
    if (request.contentLength && *request.contentLength > limit) {
        return Refusal{413, "the body has " + std::to_string(*request.contentLength) +
                                " bytes, more than the " + std::to_string(limit) + " this request may have"};
    }
    return std::nullopt;
}

bool sameToken(const std::string& given, const std::string& expected) {
    // Starts at 1 when the lengths differ; otherwise "abcd" would match an expected "abc", since
    // the loop reads only the expected length.
    unsigned char differ = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        // Differences are gathered instead of returned at the first one, so the time does not show
        // where a wrong token departs.
        differ = static_cast<unsigned char>(differ | (g ^ static_cast<unsigned char>(expected[i])));
    }
    return differ == 0;
}

namespace {

// The kernel's random bytes: getrandom(2) by its number, since API 23's C
// library has no wrapper, and /dev/urandom on a kernel older than 3.17,
// which many devices of that age run.
void randomBytes(unsigned char* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        // The call may fill only part of the buffer, so the loop asks for the rest from where it
        // stopped.
        long count = syscall(SYS_getrandom, bytes + got, size - got, 0);
        if (count < 0 && errno == EINTR) continue;
        // A kernel without the call leaves got below size, which sends the rest to /dev/urandom.
        if (count < 0 && errno == ENOSYS) break;
        if (count < 0) throw std::runtime_error(std::string("getrandom: ") + strerror(errno));
        got += static_cast<size_t>(count);
    }
    if (got == size) return;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("/dev/urandom: ") + strerror(errno));
    while (got < size) {
        ssize_t count = read(fd, bytes + got, size - got);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // errno is saved because close may change it; an end of file sets none, so EIO stands
            // in.
            int error = count < 0 ? errno : EIO;
            close(fd);
            throw std::runtime_error(std::string("/dev/urandom: ") + strerror(error));
        }
        got += static_cast<size_t>(count);
    }
    close(fd);
}

}  // namespace

std::string newToken() {
    unsigned char bytes[32];
    randomBytes(bytes, sizeof(bytes));
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: 0x3f becomes "3f", and 0x05 keeps its zero, so the length is fixed at
        // 64.
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

}  // namespace ambrix_ir::serve
