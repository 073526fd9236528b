// The checks before every route, over a table of requests.
#include <gtest/gtest.h>

#include "serve/request_checks.h"

namespace ambrix_ir::serve {
namespace {

// As long as the tokens newToken() makes, so the rows with 63 and 65 characters differ from it in
// length alone.
const std::string kToken(64, 'a');

// `allowed` has a default so that rows without extra host names can leave it out.
struct Case {
    const char* name;
    RequestFacts request;
    std::string listen;
    int status;  // 0: let through
    std::vector<std::string> allowed = {};
};

// A request that passes every check when the host is accepted: the right token, and no origin,
// fetch site or content length. A row then changes just what it is about, and a refusal can be put
// down to that change.
RequestFacts api(const char* method, const char* host) {
    return {method, "/api/session", std::string(host), std::nullopt, std::nullopt, kToken, std::nullopt};
}

// Takes the request by value and returns the changed copy, so a row can be written as one
// expression.
template <typename Change>
RequestFacts with(RequestFacts request, Change change) {
    change(request);
    return request;
}

TEST(RequestChecks, Table) {
    // With an empty `listen` only the loopback names pass, on any port and in any case. A listen
    // address is accepted besides them, and listening on the any-address does not open the door to
    // other names: those have to be in `allowed`. An origin must match the Host in scheme, name
    // and port, for GET as well as POST. The token is asked for under /api/ but not for the page
    // or its scripts, while the Host check covers both.
    const Case cases[] = {
        {"loopback, any port", api("GET", "127.0.0.1:8765"), "", 0},
        {"localhost, another port (adb forward)", api("GET", "localhost:9000"), "", 0},
        {"localhost in capitals", api("GET", "LOCALHOST:9000"), "", 0},
        {"IPv6 loopback", api("GET", "[::1]:8765"), "", 0},
        {"a foreign name (DNS rebinding)", api("GET", "evil.example:8765"), "", 403},
        {"a name that starts like loopback", api("GET", "127.0.0.1.evil.example"), "", 403},
        {"no Host", with(api("GET", ""), [](RequestFacts& r) { r.host.reset(); }), "", 403},
        {"the listen address", api("GET", "192.168.1.5:8765"), "192.168.1.5", 0},
        {"the listen address, IPv6", api("GET", "[fe80::1]:8765"), "fe80::1", 0},
        {"loopback besides the listen address", api("GET", "127.0.0.1:8765"), "192.168.1.5", 0},
        {"another address than the listen one", api("GET", "192.168.1.6:8765"), "192.168.1.5", 403},
        {"its own origin", with(api("POST", "127.0.0.1:8765"),
                                [](RequestFacts& r) { r.origin = "http://127.0.0.1:8765"; }), "", 0},
        {"a foreign origin on POST", with(api("POST", "127.0.0.1:8765"),
                                          [](RequestFacts& r) { r.origin = "http://evil.example"; }), "", 403},
        {"a foreign origin on GET", with(api("GET", "127.0.0.1:8765"),
                                         [](RequestFacts& r) { r.origin = "http://evil.example"; }), "", 403},
        {"another port's origin", with(api("GET", "127.0.0.1:8765"),
                                       [](RequestFacts& r) { r.origin = "http://127.0.0.1:8766"; }), "", 403},
        {"origin null", with(api("GET", "127.0.0.1:8765"), [](RequestFacts& r) { r.origin = "null"; }), "", 403},
        {"https origin", with(api("GET", "127.0.0.1:8765"),
                              [](RequestFacts& r) { r.origin = "https://127.0.0.1:8765"; }), "", 403},
        {"cross-site fetch", with(api("GET", "127.0.0.1:8765"),
                                  [](RequestFacts& r) { r.fetchSite = "cross-site"; }), "", 403},
        {"same-origin fetch", with(api("GET", "127.0.0.1:8765"),
                                   [](RequestFacts& r) { r.fetchSite = "same-origin"; }), "", 0},
        {"no token", with(api("GET", "127.0.0.1:8765"), [](RequestFacts& r) { r.token.reset(); }), "", 403},
        {"a wrong token", with(api("GET", "127.0.0.1:8765"),
                               [](RequestFacts& r) { r.token = std::string(64, 'b'); }), "", 403},
        {"a prefix of the token", with(api("GET", "127.0.0.1:8765"),
                                       [](RequestFacts& r) { r.token = kToken.substr(0, 63); }), "", 403},
        {"the token and more", with(api("GET", "127.0.0.1:8765"),
                                    [](RequestFacts& r) { r.token = kToken + "a"; }), "", 403},
        {"the page needs no token", with(api("GET", "127.0.0.1:8765"),
                                         [](RequestFacts& r) { r.path = "/"; r.token.reset(); }), "", 0},
        {"its scripts need none", with(api("GET", "127.0.0.1:8765"),
                                       [](RequestFacts& r) { r.path = "/app/main.js"; r.token.reset(); }), "", 0},
        {"but the Host still counts for the page", with(api("GET", "evil.example"),
                                                        [](RequestFacts& r) { r.path = "/"; }), "", 403},
        {"JSON at the limit", with(api("POST", "127.0.0.1:8765"),
                                   [](RequestFacts& r) { r.path = "/api/run"; r.contentLength = kJsonBodyLimit; }),
         "", 0},
        {"JSON over the limit", with(api("POST", "127.0.0.1:8765"),
                                     [](RequestFacts& r) { r.path = "/api/run"; r.contentLength = kJsonBodyLimit + 1; }),
         "", 413},
        {"an upload over the JSON limit", with(api("POST", "127.0.0.1:8765"),
                                               [](RequestFacts& r) { r.path = "/api/files"; r.contentLength = kJsonBodyLimit + 1; }),
         "", 0},
        {"an upload over its limit", with(api("POST", "127.0.0.1:8765"),
                                          [](RequestFacts& r) { r.path = "/api/files"; r.contentLength = kUploadBodyLimit + 1; }),
         "", 413},
        {"another loopback address listened on", api("GET", "127.0.0.2:8765"), "127.0.0.2", 0},
        {"another loopback address not listened on", api("GET", "127.0.0.2:8765"), "", 403},
        {"a name allowed", api("GET", "bench-pc.lan:8765"), "0.0.0.0", 0, {"bench-pc.lan"}},
        {"a name allowed, in capitals", api("GET", "BENCH-PC.lan"), "0.0.0.0", 0, {"bench-pc.lan"}},
        {"an IPv6 address allowed", api("GET", "[fd00::7]:8765"), "::", 0, {"fd00::7"}},
        {"a name not allowed", api("GET", "other-pc.lan:8765"), "0.0.0.0", 403, {"bench-pc.lan"}},
        {"the any-address itself", api("GET", "0.0.0.0:8765"), "0.0.0.0", 0},
        {"two Host headers", with(api("GET", "127.0.0.1:8765"), [](RequestFacts& r) { r.hostHeaders = 2; }), "", 400},
        {"the token before the size: a stranger learns no limit",
         with(api("POST", "127.0.0.1:8765"),
              [](RequestFacts& r) { r.path = "/api/run"; r.token.reset(); r.contentLength = kJsonBodyLimit + 1; }),
         "", 403},
    };
    // The size rows send the same length, kJsonBodyLimit + 1, to two paths: /api/run refuses it
    // with 413 and /api/files takes it, since uploads have their own limit. The last row breaks
    // two rules at once and expects 403, which fixes the order of the checks: token first, then
    // size.
    for (const Case& c : cases) {
        std::optional<Refusal> refused = refusal(c.request, {c.listen, kToken, c.allowed});
        // No refusal counts as status 0, the table's mark for let through; the message is printed
        // only when there is one.
        EXPECT_EQ(refused ? refused->status : 0, c.status) << c.name << (refused ? ": " + refused->message : "");
    }
}

TEST(RequestChecks, RefusalsSayWhy) {
    // The message quotes the header as sent, port included, so that a user can see which name was
    // refused.
    std::optional<Refusal> host = refusal(api("GET", "evil.example:8765"), {"", kToken});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->message, "the Host header names \"evil.example:8765\", not this server");
}

TEST(RequestChecks, UploadLimitHoldsTheLargestTraceInBase64) {
    // Base64 turns 3 bytes into 4 characters. The division rounds down, and the extra 4 cover a
    // last partial group: 10 bytes need 16 characters, and 10 / 3 * 4 + 4 is 16.
    EXPECT_GE(kUploadBodyLimit, kTraceFileLimit / 3 * 4 + 4);
}

TEST(RequestChecks, TokensAreFreshHex) {
    // 64 hex digits hold 32 bytes. Two calls in a row must differ, which a fixed or reused token
    // would fail.
    std::string first = newToken(), second = newToken();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
    EXPECT_TRUE(sameToken(first, first));
    // An empty token must not match, as it would if only the characters present were compared.
    EXPECT_FALSE(sameToken("", first));
}

}  // namespace
}  // namespace ambrix_ir::serve
