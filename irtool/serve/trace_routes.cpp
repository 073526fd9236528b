// Traces: one opened and indexed, its columns for the timeline, its
// exchanges a page at a time for the list, the exchanges that answer a
// question, what `trace stats` says of a stretch of time, one shown as `trace show` shows it, and where two part as
// `trace diff` says it.
#include <limits.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serve/open_traces.h"
#include "errors.h"
#include "serve/routes.h"
#include "serve/shown_input.h"
#include "trace/read/trace_query.h"
#include "trace/read/trace_stats.h"
#include "trace/read/trace_view.h"
#include "trace/write/trace_format.h"

namespace ambrix_ir::serve {

namespace {

// ColumnBytes hands out the index's arrays byte for byte, with no swap on the way.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the columns go out as the host holds them: little-endian");

// The most rows one request for a trace's exchanges answers.
constexpr size_t kMostRows = 1000;

// Digits as a number; one too large for an index is taken as the largest,
// which indexes nothing.
size_t digitsNumber(const std::string& digits) {
    // Twelve digits fit an unsigned long long, so stoull cannot overflow here; callers pass digits
    // only, so it does not fail to parse either. Where size_t has 32 bits, the next line brings
    // 4294967296 and above down to SIZE_MAX.
    unsigned long long value = digits.size() > 12 ? ULLONG_MAX : std::stoull(digits);
    return value > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(value);
}

// The digits of parameter `name`, which the request has.
std::string digitsParameter(const httplib::Request& request, const char* name) {
    // A parameter that is there but empty is refused like one with letters or a sign. The ApiError
    // leaves the route and becomes the answer in the workbench's exception handler.
    std::string text = request.get_param_value(name);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw ApiError{400, std::string(name) + "=" + shownInput(text) + ": not a whole number"};
    }
    return text;
}

// Gives `otherwise` only when the parameter is missing; one that is present but malformed is a
// 400, not the default.
size_t numberParameter(const httplib::Request& request, const char* name, size_t otherwise) {
    return request.has_param(name) ? digitsNumber(digitsParameter(request, name)) : otherwise;
}

// The trace `digits` names; one past the largest id is no other trace.
std::shared_ptr<const OpenTrace> traceOf(const OpenTraces& traces, const std::string& digits) {
    size_t id = digitsNumber(digits);
    // Checked before the cast to int: 4294967297 would typically wrap to 1 there and answer with
    // trace 1.
    if (id > INT_MAX) throw ApiError{404, "trace " + shownInput(digits) + " is not open"};
    return traces.find(static_cast<int>(id));
}

// Reads exchange `i` through the index. A failure is a 500 rather than a 400, because callers pass
// places they got from the index itself, so the request is not at fault.
trace::TraceEvent eventOf(const OpenTrace& open, size_t i) {
    trace::TraceEvent event;
    std::string error;
    if (!open.index->event(i, event, error)) throw ApiError{500, open.name + ": " + error};
    return event;
}

// One row of a list. `i` is the exchange's place in the trace, the number the events/<i> route
// takes, while `seq` is what the event itself carries. An ioctl is shown by its request's name,
// any other operation by the operation's name.
nlohmann::json rowJson(const OpenTrace& open, size_t i) {
    trace::TraceEvent event = eventOf(open, i);
    return {{"i", i},
            {"seq", event.seq},
            {"t_us", event.micros},
            {"dur_us", event.durMicros},
            {"thread", event.thread},
            {"node", nodePath(event.node)},
            {"what", event.op == trace::Op::Ioctl ? event.name : trace::opName(event.op)},
            {"outcome", trace::outcomeOf(event)}};
}

// The columns' bytes as they go out: the u32 count, then f64 t_us, f32
// dur_us, u16 lane and u8 flags, each column whole, written straight from
// the index rather than copied into a body first.
class ColumnBytes {
public:
    // Lays the pieces end to end without copying them. With 2 exchanges the count is at 0, the
    // starts at 4, the durations at 20, the lanes at 28 and the flags at 32, 34 bytes in all. The
    // first piece points at this object's own count_, so the object must stay where it was built;
    // the columns route makes it in place behind a shared_ptr.
    explicit ColumnBytes(std::shared_ptr<const OpenTrace> open) : open_(std::move(open)) {
        const trace::TraceIndex& index = *open_->index;
        // Set before add() takes its address into a piece; the bytes are read from here later,
        // when the answer is sent.
        count_ = static_cast<uint32_t>(index.size());
        add(&count_, sizeof count_);
        add(index.startMicros().data(), index.size() * sizeof(double));
        add(index.durationMicros().data(), index.size() * sizeof(float));
        add(index.laneOf().data(), index.size() * sizeof(uint16_t));
        add(index.flags().data(), index.size());
    }

    size_t size() const { return size_; }

    // Up to `length` bytes from `offset`: what is left of the piece it falls in.
    bool write(size_t offset, size_t length, httplib::DataSink& sink) const {
        for (const Piece& piece : pieces_) {
            if (offset >= piece.at + piece.size) continue;
            size_t from = offset - piece.at;
            return sink.write(static_cast<const char*>(piece.data) + from, std::min(length, piece.size - from));
        }
        return false;
    }

private:
    struct Piece {
        const void* data;
        size_t size;
        size_t at;
    };
    void add(const void* data, size_t size) {
        // An empty trace's columns add no piece, so its body is the 4 bytes of the count alone.
        if (size != 0) pieces_.push_back({data, size, size_});
        size_ += size;
    }

    std::shared_ptr<const OpenTrace> open_;  // keeps the index as long as the answer
    uint32_t count_ = 0;
    std::vector<Piece> pieces_;
    size_t size_ = 0;
};

// The page size, 100 when none is asked for. 0 is allowed and gives no rows. More than kMostRows
// is refused rather than cut down, so a client does not take a short page for the end.
size_t rowCount(const httplib::Request& request) {
    size_t count = numberParameter(request, "count", 100);
    if (count > kMostRows) {
        throw ApiError{400, "count=" + std::to_string(count) + ": at most " + std::to_string(kMostRows) + " rows at once"};
    }
    return count;
}

// The question a query asks, from its parameters; an unknown node, result
// or errno is bad input, a request or member the trace lacks matches none.
trace::TraceFilter filterOf(const httplib::Request& request) {
    trace::TraceFilter filter;
    // Here an empty parameter counts as not given, so a form may send node=&result=ok and ask
    // about the result only. This differs from numberParameter, which refuses an empty value.
    auto given = [&request](const char* name) {
        return request.has_param(name) && !request.get_param_value(name).empty();
    };
    if (given("node")) {
        std::string text = request.get_param_value("node");
        // Only a starting value: either lookup overwrites it, or the request is refused.
        HubNode node = HubNode::Stm401;
        if (!nodeOfPath(text.c_str(), &node) && !nodeOfName(text.data(), text.size(), &node)) {
            throw ApiError{400, "node=" + text + ": not a node (/dev/stm401, /dev/kovish, /dev/stml0xx)"};
        }
        filter.node = node;
    }
    if (given("request")) filter.request = request.get_param_value("request");
    if (given("result")) {
        std::string text = request.get_param_value("result");
        if (text == "ok") {
            filter.result = trace::TraceFilter::Result::Ok;
        } else if (text == "failed") {
            filter.result = trace::TraceFilter::Result::Failed;
        } else {
            // `digits` is where the digits start, 1 after a minus sign. A lone "-" has none and is
            // refused. At most nine digits are taken, so the largest, 999999999, still fits the
            // int that stoi returns.
            size_t digits = text.rfind('-', 0) == 0 ? 1 : 0;
            if (text.size() == digits || text.size() > digits + 9 ||
                text.find_first_not_of("0123456789", digits) != std::string::npos) {
                throw ApiError{400, "result=" + text + ": ok, failed or a whole number"};
            }
            filter.result = trace::TraceFilter::Result::Exactly;
            filter.resultValue = std::stoi(text);
        }
    }
    if (given("errno")) {
        std::string text = request.get_param_value("errno");
        int error = trace::errnoFromName(text.data(), text.size());
        // A negative number means the text is neither a known name nor a number.
        if (error < 0) throw ApiError{400, "errno=" + text + ": not an errno name (EIO) or number"};
        filter.error = error;
    }
    if (given("member")) filter.member = request.get_param_value("member");
    return filter;
}

// SIZE_MAX is this code's "no such exchange"; sent as null, so the page does not get a huge number
// it might take for an index.
nlohmann::json indexOrNull(size_t i) { return i == SIZE_MAX ? nlohmann::json(nullptr) : nlohmann::json(i); }

// What the trace holds to ask about: its requests and errnos, each sorted.
nlohmann::json askableJson(const trace::TraceIndex& index) {
    std::set<std::string> errnos;
    for (const trace::ExchangeKind& kind : index.kinds()) {
        const char* name = kind.error != 0 ? trace::errnoName(kind.error) : nullptr;
        // An errno without a name is listed as its number. The sets drop duplicates and sort as
        // text, so "110" comes before "12".
        if (kind.error != 0) errnos.insert(name != nullptr ? name : std::to_string(kind.error));
    }
    std::set<std::string> requests(index.requestNames().begin(), index.requestNames().end());
    return {{"requests", requests}, {"errnos", errnos}};
}

// The answer to opening a trace. The id in it is what the other routes take in their path, and
// lanes keep the order the index holds them in. The warning is there only when the index has one.
nlohmann::json openedJson(const OpenTrace& open) {
    const trace::TraceIndex& index = *open.index;
    nlohmann::json lanes = nlohmann::json::array();
    for (const trace::Lane& lane : index.lanes()) lanes.push_back({{"node", nodePath(lane.node)}, {"thread", lane.thread}});
    nlohmann::json body = {{"id", open.id},
                           {"name", open.name},
                           {"header", trace::headerJson(index.header())},
                           {"events", index.size()},
                           {"lanes", lanes},
                           {"t0_us", index.firstMicros()},
                           {"t1_us", index.lastMicros()},
                           {"askable", askableJson(index)}};
    if (!index.warning().empty()) body["warning"] = open.name + ": " + index.warning();
    return body;
}

}  // namespace

// Registers the routes on the workbench's server. They capture `workbench` by reference, so it
// must outlive them, and share one OpenTraces. A route looks its trace up by id and holds it by
// shared_ptr until it is done.
void addTraceRoutes(Workbench& workbench) {
    httplib::Server& http = workbench.http();
    // Held as long as the server: every route below shares them.
    auto traces = std::make_shared<OpenTraces>();
    // The traces serve was started with are indexed before it serves: the
    // index reads every line, so a bad trace stops serve at once, and a
    // million exchanges' seconds are spent before the engineer opens one.
    for (const FileInfo& file : workbench.files().list()) {
        if (file.kind != FileKind::Trace) continue;
        try {
            traces->open(file.name, workbench.files().find(file.name));
        } catch (const ApiError& error) {
            // No request is there to answer yet, so the ApiError is turned into the tool's own bad
            // input error, with the same message.
            throw badInput(error.message);
        }
    }
    // Opens a file of the session by name. jsonBody checks the body against this route's limit
    // before the name is read from it.
    http.Post("/api/traces/open", [&workbench, traces](const httplib::Request& request, httplib::Response& response) {
        std::string name = stringMember(jsonBody(request), "file");
        FileBytes text = workbench.files().find(name);
        if (text == nullptr) throw badRequest(shownInput(name) + ": no such file in the session");
        answer(response, openedJson(*traces->open(name, std::move(text))));
    });
    http.Get(R"(/api/traces/(\d+)/columns)", [traces](const httplib::Request& request, httplib::Response& response) {
        // The provider runs after this handler has returned, so it holds `bytes`, which in turn
        // holds the trace.
        auto bytes = std::make_shared<const ColumnBytes>(traceOf(*traces, request.matches[1]));
        response.set_header("Cache-Control", "no-store");
        response.set_content_provider(bytes->size(), "application/octet-stream",
                                      [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                                          return bytes->write(offset, length, sink);
                                      });
    });
    http.Get(R"(/api/traces/(\d+)/events)", [traces](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<const OpenTrace> open = traceOf(*traces, request.matches[1]);
        size_t events = open->index->size();
        size_t from = numberParameter(request, "from", 0);
        size_t count = rowCount(request);
        // from equal to the number of events is allowed and gives no rows, so paging may stop
        // there. The check also keeps from + count below from overflowing: from is at most the
        // trace's size and count at most 1000. With 250 events, from=200 and count=100 give rows
        // 200 to 249.
        if (from > events) {
            throw ApiError{400, "from=" + std::to_string(from) + ": " + open->name + " has " + std::to_string(events) +
                                    " events"};
        }
        nlohmann::json rows = nlohmann::json::array();
        for (size_t i = from; i < events && i < from + count; ++i) rows.push_back(rowJson(*open, i));
        answer(response, {{"rows", rows}});
    });
    http.Get(R"(/api/traces/(\d+)/query)", [traces](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<const OpenTrace> open = traceOf(*traces, request.matches[1]);
        size_t from = numberParameter(request, "from", 0);
        trace::TraceQuery::Page page = trace::TraceQuery(*open->index, filterOf(request)).page(from, rowCount(request));
        nlohmann::json rows = nlohmann::json::array();
        // page.events holds places in the trace, so each row's `i` is still the exchange's own
        // number, not its place among the matches.
        for (size_t i : page.events) rows.push_back(rowJson(*open, i));
        answer(response, {{"total", page.total}, {"from", from}, {"rows", rows}});
    });
    http.Get(R"(/api/traces/(\d+)/find)", [traces](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<const OpenTrace> open = traceOf(*traces, request.matches[1]);
        trace::TraceQuery query(*open->index, filterOf(request));
        // Equal means both are given or neither is; exactly one of them says which way to search.
        if (request.has_param("from") == request.has_param("before")) {
            throw ApiError{400, "find needs from=<i> or before=<i>"};
        }
        size_t found = request.has_param("from") ? query.next(numberParameter(request, "from", 0))
                                                  : query.previous(numberParameter(request, "before", 0));
        // rankOf is asked only about an exchange that was found; otherwise both `i` and `rank` are
        // null. The page of no rows is asked for its total alone.
        answer(response, {{"i", indexOrNull(found)},
                          {"rank", found == SIZE_MAX ? nlohmann::json(nullptr) : nlohmann::json(query.rankOf(found))},
                          {"total", query.page(0, 0).total}});
    });
    http.Get(R"(/api/traces/(\d+)/stats)", [traces](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<const OpenTrace> open = traceOf(*traces, request.matches[1]);
        const trace::TraceIndex& index = *open->index;
        size_t from = numberParameter(request, "from_us", 0);
        size_t to = numberParameter(request, "to_us", index.lastMicros());
        // The exchanges that started in the stretch, in the trace's order.
        trace::TraceTally tally;
        size_t first = SIZE_MAX, last = SIZE_MAX;
        for (size_t i = 0; i < index.size(); ++i) {
            double start = index.startMicros()[i];
            // Both ends count: for 100 to 200, starts at 100.0 and 200.0 are in and 200.5 is out.
            // Only the start matters, so an exchange may end after the stretch. The loop skips
            // rather than stops, so it does not rely on the starts being in order. The start
            // column is tested first, so only exchanges in the stretch are read in full.
            if (start < static_cast<double>(from) || start > static_cast<double>(to)) continue;
            tally.add(eventOf(*open, i));
            if (first == SIZE_MAX) first = i;
            last = i;
        }
        nlohmann::ordered_json body = {{"trace", open->name}, {"from_us", from}, {"to_us", to},
                                       {"first", indexOrNull(first)}, {"last", indexOrNull(last)}};
        // update() overwrites on equal keys, so a tally key named like one above would replace it.
        // Turning the result into a plain json then sorts the keys by name.
        body.update(tally.json(index.header()));
        answer(response, nlohmann::json(body));
    });
    http.Get(R"(/api/traces/(\d+)/events/(\d+))", [traces](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<const OpenTrace> open = traceOf(*traces, request.matches[1]);
        size_t i = digitsNumber(request.matches[2]);
        if (i >= open->index->size()) {
            throw ApiError{404, open->name + " has no event " + shownInput(request.matches[2].str()) + ": it has " +
                                    std::to_string(open->index->size()) + ", numbered from 0"};
        }
        trace::ShownEvent shown;
        std::string error;
        if (!open->index->shown(i, shown, error)) throw ApiError{500, open->name + ": " + error};
        answer(response, {{"text", shown.text}, {"json", shown.item}});
    });
    http.Get("/api/traces/diff", [traces](const httplib::Request& request, httplib::Response& response) {
        if (!request.has_param("a") || !request.has_param("b")) throw ApiError{400, "the diff needs a=<id>&b=<id>"};
        // Both pointers are held to the end of the route, since the diff reads the traces' texts
        // in place.
        std::shared_ptr<const OpenTrace> a = traceOf(*traces, digitsParameter(request, "a"));
        std::shared_ptr<const OpenTrace> b = traceOf(*traces, digitsParameter(request, "b"));
        // Any number but 0 turns this on; a word such as "true" is a 400.
        bool perThread = numberParameter(request, "perThread", 0) != 0;
        trace::TraceDiff diff = trace::diffTraceTexts(a->text->data(), a->text->size(), b->text->data(),
                                                      b->text->size(), perThread);
        // Both were read whole when they were opened.
        if (diff.status == kExitBadInput) throw ApiError{500, diff.problems};
        nlohmann::json first = nullptr;
        // `first` stays null when the traces do not part, so the page can tell that from a parting
        // at 0. Traces that differ are still a normal answer: the diff's status goes out in
        // exitStatus, not as an HTTP error.
        if (diff.parted) first = {{"a", diff.a}, {"b", diff.b}};
        answer(response, {{"text", diff.text}, {"json", diff.json}, {"exitStatus", diff.status}, {"first", first}});
    });
}

}  // namespace ambrix_ir::serve
