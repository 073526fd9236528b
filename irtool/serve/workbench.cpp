#include "serve/workbench.h"
#include "serve/shown_input.h"

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "errors.h"
#include "serve/mapped_file.h"

namespace ambrix_ir::serve {

namespace {

// Scripts have no directive of their own and fall back to default-src 'self', so inline scripts do
// not run though inline styles apply.
const char kContentSecurity[] =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self'; object-src 'none'; frame-ancestors 'none'; base-uri 'none'";

// Keeps a missing header apart from an empty one: get_header_value alone gives an empty string for
// both.
std::optional<std::string> header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) return std::nullopt;
    return request.get_header_value(name);
}

RequestFacts factsOf(const httplib::Request& request) {
    return {request.method,
            request.path,
            header(request, "Host"),
            header(request, "Origin"),
            header(request, "Sec-Fetch-Site"),
            header(request, "X-Ambrix-Token"),
            contentLength(request),
            request.get_header_value_count("Host")};
}

void answerError(httplib::Response& response, const ApiError& error) {
    nlohmann::json body = {{"error", error.message}};
    if (error.exitStatus != kExitOk) body["exitStatus"] = error.exitStatus;
    answer(response, body, error.status);
}

// How many mapped files were found cut when this thread's request began.
thread_local unsigned tCutsBefore = 0;

std::string seconds(std::chrono::milliseconds time) {
    std::string text = std::to_string(time.count() / 1000);
    if (time.count() % 1000 != 0) text += "." + std::to_string(time.count() % 1000 / 100);
    return text + " s";
}

// Why the request could not be read, as its answer says it.
std::optional<ApiError> readFaultError(ReadFault fault, const ConnectionLimits& limits) {
    switch (fault) {
        case ReadFault::None: return std::nullopt;
        case ReadFault::HeadersLate:
            return ApiError{400, "the request's line and headers did not all come within " + seconds(limits.headers)};
        case ReadFault::HeadersLong:
            return ApiError{400, "the request's headers are longer than the " + std::to_string(limits.headerBytes) +
                                     " bytes a request may have"};
        case ReadFault::BodyStalled:
            return ApiError{400, "no byte of the body came for " + seconds(limits.bodyStall) +
                                     ": it is shorter than its Content-Length, or its sender stopped"};
        case ReadFault::BodyCut:
            return ApiError{400, "the connection ended before the body did: it is shorter than its Content-Length"};
        case ReadFault::BodyTooLong:
            return ApiError{413, "the body has more than the " + std::to_string(GuardedServer::bodyLimit()) +
                                     " bytes this request may have"};
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> contentLength(const httplib::Request& request) {
    std::optional<std::string> text = header(request, "Content-Length");
    // Nineteen digits at most: the largest such number is below 2^64 (about 1.8e19), so stoull
    // cannot overflow. A sign, a space or a 20th digit gives nullopt, like no header.
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
        text->size() > 19) {
        return std::nullopt;
    }
    return std::stoull(*text);
}

Workbench::Workbench(ServerIdentity identity) : identity_(std::move(identity)) {
    http_.set_default_headers({{"Content-Security-Policy", kContentSecurity},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"}});
    // The largest body of all; each route's own limit is checked before it.
    http_.set_payload_max_length(kUploadBodyLimit);
    // Without it a kept-alive connection's every answer waits out the
    // client's delayed ACK (some 40 ms): the page's 5 samples a second and
    // an encode per keystroke would each pay it.
    http_.set_tcp_nodelay(true);
    http_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        tCutsBefore = cutsSoFar();
        GuardedServer::limitBody(bodyLimit(request.method, request.path));
        // Every body is read as it came, under the one limit of its route:
        // with a form's Content-Type (curl -d's) the library would parse it
        // as a form, under a limit of its own (8 KiB).
        const_cast<httplib::Request&>(request).headers.erase("Content-Type");
        std::optional<Refusal> refused = refusal(factsOf(request), identity_);
        if (!refused) return httplib::Server::HandlerResponse::Unhandled;
        // The body, if any, is left unread: the connection cannot go on.
        GuardedServer::closeAfterAnswer();
        response.set_header("Connection", "close");
        answerError(response, {refused->status, refused->message});
        return httplib::Server::HandlerResponse::Handled;
    });
    // A client that waits for "100 Continue" is refused before it sends
    // the body at all.
    http_.set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
        tCutsBefore = cutsSoFar();
        std::optional<Refusal> refused = refusal(factsOf(request), identity_);
        if (!refused) return 100;
        GuardedServer::closeAfterAnswer();
        answerError(response, {refused->status, refused->message});
        return refused->status;
    });
    // A mapped file found cut while the request ran: what it read past
    // the cut were zeros, so its answer is not given.
    http_.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        unsigned before = tCutsBefore;
        // An answer the routes never saw (a request line that does not
        // read) counts from the last one.
        tCutsBefore = cutsSoFar();
        if (tCutsBefore == before) return;
        std::string names;
        for (const std::string& path : cutFiles()) names += (names.empty() ? "" : ", ") + path;
        answerError(response, {409, cutMessage(names)});
    });
    http_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const ApiError& error) {
                answerError(response, error);
            } catch (const ToolError& error) {
                answerError(response, {error.status() == kExitHubFailed ? 502 : 400, error.what(), error.status()});
            } catch (const std::exception& error) {
                answerError(response, {500, error.what()});
            } catch (...) {
                answerError(response, {500, "an unknown failure"});
            }
        });
    http_.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        // A route's own refusal has said why already.
        if (!response.body.empty() || response.content_provider_) return;
        if (std::optional<ApiError> fault = readFaultError(GuardedServer::readFault(), http_.limits())) {
            response.set_header("Connection", "close");
            answerError(response, *fault);
        } else if (response.status == 404) {
            answerError(response, {404, shownInput(request.path) + ": nothing here"});
        }
    });
}

void Workbench::markApplied(const std::string& name) {
    // Taken before the lock, so waiting for it does not shift the time; marks from two threads may
    // therefore stand slightly out of order.
    double now = log_.sinceStartMs();
    std::lock_guard<std::mutex> lock(marksLock_);
    marks_.push_back({now, name});
}

std::vector<AppliedMark> Workbench::appliedMarks() const {
    std::lock_guard<std::mutex> lock(marksLock_);
    return marks_;
}

void sendUncompressed(httplib::Response& response, const unsigned char* data, size_t size,
                      const char* contentType) {
    // The bytes are not copied: `data` must stay valid until the response has been sent.
    response.set_content_provider(size, contentType,
                                  [data](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return sink.write(reinterpret_cast<const char*>(data) + offset, length);
                                  });
}

void sendUncompressed(httplib::Response& response, std::string body, const char* contentType) {
    // The provider runs after this function has returned, so it must own the body; copies of the
    // callback share the one string.
    auto held = std::make_shared<const std::string>(std::move(body));
    response.set_content_provider(held->size(), contentType,
                                  [held](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return sink.write(held->data() + offset, length);
                                  });
}

void answer(httplib::Response& response, const nlohmann::json& body, int status) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    // With `replace`, bytes that are not UTF-8 become U+FFFD; by default dump would throw on them,
    // even while reporting an error.
    sendUncompressed(response, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                     "application/json");
}

nlohmann::json jsonBody(const httplib::Request& request) {
    uint64_t limit = bodyLimit(request.method, request.path);
    if (request.body.size() > limit) {
        throw ApiError{413, "the body has " + std::to_string(request.body.size()) + " bytes, more than the " +
                                std::to_string(limit) + " this request may have"};
    }
    return jsonObject(request.body);
}

}  // namespace ambrix_ir::serve
