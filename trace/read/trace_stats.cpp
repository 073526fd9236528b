// Stats in one pass and bounded memory: durations go into a histogram of
// 32 steps per power of two (a percentile is exact to 1/32 of its value),
// never into a list as long as the trace.
#include "trace/read/trace_stats.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/hub/hub_nodes.h"
#include "core/hub/request_codes.h"
#include "trace/read/trace_reader.h"
#include "trace/read/trace_view.h"
#include "trace/write/ring_layout.h"

namespace trace {
namespace {

// Where the trace came from beyond its first file, a line each.
std::vector<std::string> originLines(const TraceOrigins& origins) {
    std::vector<std::string> lines;
    // A count of 0 means the trace was not made by a merge. The count can exceed the list: 5
    // traces joined with 3 of them named ends the line in "; 2 more".
    if (origins.mergedTraces != 0) {
        std::string line = "merged from " + std::to_string(origins.mergedTraces) + " traces:";
        for (size_t i = 0; i < origins.merged.size(); ++i) {
            const TraceOrigins::Input& input = origins.merged[i];
            line += std::string(i == 0 ? " " : "; ") + input.process +
                    (input.pid == 0 ? "" : " (pid " + std::to_string(input.pid) + ")") + " on " + input.arch +
                    " from " + input.startUtc;
        }
        if (origins.merged.size() < origins.mergedTraces) {
            line += "; " + std::to_string(origins.mergedTraces - origins.merged.size()) + " more";
        }
        lines.push_back(line);
    }
    if (origins.cut) {
        lines.push_back("cut from " + origins.cutSource + ", its exchanges #" + std::to_string(origins.cutFrom) +
                        (origins.cutTo == 0 ? " to its end" : " to #" + std::to_string(origins.cutTo)));
    }
    if (origins.renumbered) lines.push_back("renumbered after an edit");
    return lines;
}

using json = nlohmann::ordered_json;

// Below 32 a bucket holds one value; above that each power of two is split into 32 equal steps.
// The counts take 2048 times 8 bytes, 16 KiB, for each node and request seen, however many events
// are added.
class Durations {
public:
    void add(uint64_t micros) {
        ++counts_[bucketOf(micros)];
        ++total_;
        if (micros > longest_) longest_ = micros;
    }
    uint64_t total() const { return total_; }
    uint64_t longest() const { return longest_; }
    // The upper edge of the bucket that holds the `share` quantile.
    uint64_t percentile(double share) const {
        // The rank wanted, rounded up by adding just under 1: of 3 events the 0.50 quantile asks
        // for 1.5 + 0.999999 = 2.499999, so the 2nd. A product already whole stays as it is: 10
        // events at 0.90 give 9.
        uint64_t wanted = static_cast<uint64_t>(share * static_cast<double>(total_) + 0.999999);
        // Ranks count from 1. With nothing added no bucket reaches rank 1, and the loop falls
        // through to `longest_`, which is 0.
        if (wanted == 0) wanted = 1;
        uint64_t seen = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            seen += counts_[b];
            if (seen >= wanted) {
                uint64_t edge = upperEdge(b);
                // The edge can lie above anything added: a lone 100 is in the bucket of 100 and
                // 101, and the cap brings the answer back from 101 to 100.
                return edge < longest_ ? edge : longest_;
            }
        }
        return longest_;
    }

private:
    static constexpr size_t kSteps = 32;
    // The largest uint64_t has power 63 and step 31, so bucket (63 - 4) * 32 + 31 = 1919; the
    // index in add() is in range for any duration.
    static constexpr size_t kBuckets = 64 * kSteps;
    // From 32 up the top bit gives the power and the five bits below it the step. For 100 the
    // power is 6 and the step (100 >> 1) & 31 = 18, so bucket 2 * 32 + 18 = 82.
    static size_t bucketOf(uint64_t v) {
        if (v < kSteps) return static_cast<size_t>(v);
        // __builtin_clzll is undefined for 0, which the line above has already returned for.
        size_t power = 63 - static_cast<size_t>(__builtin_clzll(v));  // v >= 2^power, power >= 5
        size_t step = static_cast<size_t>((v >> (power - 5)) & (kSteps - 1));
        return (power - 4) * kSteps + step;
    }
    // The inverse of bucketOf(): bucket 82 gives power 6, step 18 and (51 << 1) - 1 = 101. For
    // bucket 1919 the shift overflows to 0 and the subtraction wraps to UINT64_MAX, the right edge
    // there.
    static uint64_t upperEdge(size_t b) {
        if (b < kSteps) return b;
        size_t power = b / kSteps + 4;
        uint64_t step = b % kSteps;
        return ((kSteps + step + 1) << (power - 5)) - 1;
    }
    std::array<uint64_t, kBuckets> counts_{};
    uint64_t total_ = 0;
    uint64_t longest_ = 0;
};

struct RequestStats {
    uint64_t count = 0;
    std::map<std::string, uint64_t> failures;  // errno name, or "result N"
    Durations durations;
};

std::string requestOf(const TraceEvent& event) {
    if (event.op == Op::Access) return "exists?";
    if (event.op == Op::Open) return "open";
    return event.name;
}

// strerrorname_np gives the symbol, such as "EINVAL", or null for a number it does not know; the
// number is then kept, so that unknown errors stay apart in the failure counts.
std::string errnoName(int error) {
    const char* name = strerrorname_np(error);
    return name != nullptr ? name : "errno " + std::to_string(error);
}

struct FirstFailure {
    bool seen = false;
    uint64_t seq = 0;
    std::string what;
};

// The remainder is padded to six digits, or 5000042 would read as 5.42s instead of 5.000042s.
std::string seconds(uint64_t micros) {
    char text[40];
    snprintf(text, sizeof(text), "%llu.%06llus", static_cast<unsigned long long>(micros / 1000000),
             static_cast<unsigned long long>(micros % 1000000));
    return text;
}

}  // namespace

// The maps and sets are ordered, so rows, versions and seconds come out sorted. Memory grows with
// the distinct keys seen, not with the events.
struct TraceTally::Counts {
    std::map<std::pair<std::string, std::string>, RequestStats> requests;
    std::map<uint64_t, uint64_t> perSecond;
    std::map<std::string, std::set<int>> versions;
    std::set<std::pair<long, long>> threads;  // a process's (0 where lines name none) and its number
    FirstFailure first;
    uint64_t events = 0, failures = 0, dropped = 0, lastMicros = 0;
    uint64_t slowestSeq = 0, slowestMicros = 0;
    std::string slowestWhat;
};

TraceTally::TraceTally() : counts_(std::make_unique<Counts>()) {}
// Defined here, where Counts is complete: the unique_ptr has to delete it, and the header only
// declares it.
TraceTally::~TraceTally() = default;

void TraceTally::add(const TraceEvent& event) {
    Counts& c = *counts_;
    ++c.events;
    c.dropped += event.dropped;
    // Overwritten, not maximised: this is the start of the event added last, so events are
    // expected in the trace's order. That event's own duration is not part of it.
    c.lastMicros = event.micros;
    // A bound on memory: at 4096 distinct threads the set stops growing, and so does the count the
    // report gives.
    if (c.threads.size() < 4096) c.threads.insert({event.process, event.thread});
    ++c.perSecond[event.micros / 1000000];
    std::string node = nodePath(event.node);
    std::string request = requestOf(event);
    RequestStats& stats = c.requests[{node, request}];
    ++stats.count;
    stats.durations.add(event.durMicros);
    // A `slowestSeq` of 0 stands for none yet, so the first event is taken even when it lasted 0
    // us. The strict comparison keeps the earliest of equally slow ones.
    if (event.durMicros > c.slowestMicros || c.slowestSeq == 0) {
        c.slowestMicros = event.durMicros;
        c.slowestSeq = event.seq;
        c.slowestWhat = node + " " + request;
    }
    // An existence test that finds no node is how detection looks, not a failure.
    bool failed = event.op == Op::Access ? false : event.result != 0 && !(event.result > 0 && request == "GET_VERSION");
    // An open returns a descriptor, so a result such as 7 is a success although the test above
    // calls it a failure.
    if (event.op == Op::Open && event.result >= 0) failed = false;
    if (failed) {
        ++c.failures;
        std::string why = event.result == -1 ? errnoName(event.error) : "result " + std::to_string(event.result);
        ++stats.failures[why];
        if (!c.first.seen) c.first = {true, event.seq, node + " " + request + ": " + why};
    }
    // Distinct versions are kept, at most 64 a node. The size test itself creates the node's
    // entry, which is filled at once because a new set is empty.
    if (request == "GET_VERSION" && event.result >= 0 && c.versions[node].size() < 64) {
        c.versions[node].insert(event.result);
    }
}

namespace {

// Rows come in the map's order, by node and then request, as in the text table. Without durations
// `dur_us` is null rather than left out, so the rows keep the same keys.
json requestsJson(const TraceTally::Counts& c, bool timed) {
    json rows = json::array();
    for (const auto& [key, stats] : c.requests) {
        json row;
        row["node"] = key.first;
        row["request"] = key.second;
        row["count"] = stats.count;
        json failed = json::object();
        for (const auto& [why, count] : stats.failures) failed[why] = count;
        row["failures"] = failed;
        if (timed) {
            row["dur_us"] = {{"p50", stats.durations.percentile(0.50)},
                             {"p90", stats.durations.percentile(0.90)},
                             {"p99", stats.durations.percentile(0.99)},
                             {"max", stats.durations.longest()}};
        } else {
            row["dur_us"] = nullptr;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

nlohmann::ordered_json TraceTally::json(const TraceHeader& header) const {
    const Counts& c = *counts_;
    nlohmann::ordered_json doc;
    doc["events"] = c.events;
    doc["failures"] = c.failures;
    doc["requests"] = requestsJson(c, header.version >= 2);
    return doc;
}

int runTraceStats(const std::string& path, bool asJson, std::ostream& out, std::ostream& err) {
    TraceReader reader(path);
    TraceTally tally;
    if (reader.start()) {
        TraceEvent event;
        while (reader.next(event)) tally.add(event);
    }
    const TraceTally::Counts& c = *tally.counts_;
    const auto& requests = c.requests;
    const auto& perSecond = c.perSecond;
    const auto& versions = c.versions;
    const auto& threads = c.threads;
    const FirstFailure& first = c.first;
    uint64_t events = c.events, failures = c.failures, dropped = c.dropped, lastMicros = c.lastMicros;
    uint64_t slowestSeq = c.slowestSeq, slowestMicros = c.slowestMicros;
    const std::string& slowestWhat = c.slowestWhat;
    // next() returns false at the end and on bad input alike, so the reader is asked which it was
    // before any count is printed.
    if (!reader.ok()) {
        err << reader.error() << '\n';
        return kExitBadInput;
    }
    if (!reader.warning().empty()) err << reader.warning() << '\n';
    const TraceHeader& header = reader.header();
    // A version 1 trace has no durations: they are unknown, not zero.
    bool timed = header.version >= 2;
    uint64_t busiestSecond = 0, busiestCount = 0;
    // Seconds come in ascending order and the comparison is strict, so of equally busy seconds the
    // first is named. Without events both values stay 0.
    for (const auto& [second, count] : perSecond) {
        if (count > busiestCount) {
            busiestSecond = second;
            busiestCount = count;
        }
    }

    std::vector<std::string> report;
    report.push_back("recorded by the " + header.source + " of version " + header.tool + " on " + header.arch +
                     (header.process.empty() ? "" : ", process " + header.process) +
                     (header.pid == 0 ? "" : " (pid " + std::to_string(header.pid) + ")"));
    if (!header.bootId.empty()) report.push_back("boot " + header.bootId);
    for (const std::string& line : originLines(header.origins)) report.push_back(line);
    if (!header.buildFingerprint.empty()) report.push_back("build " + header.buildFingerprint);
    if (!header.kernel.empty()) report.push_back("kernel " + header.kernel);
    if (!header.startUtc.empty()) report.push_back("started " + header.startUtc + " (" + header.clock + ")");
    std::string firmware;
    for (const auto& [node, seen] : versions) {
        for (int version : seen) firmware += (firmware.empty() ? "" : ", ") + node + " " + std::to_string(version);
    }
    report.push_back("firmware: " + (firmware.empty() ? std::string("no version asked") : firmware));
    report.push_back(std::to_string(events) + " events in " + seconds(lastMicros) + " on " +
                     std::to_string(threads.size()) + (threads.size() == 1 ? " thread" : " threads") +
                     (dropped == 0                                      ? ""
                      : header.source == kFlightRecorderSource ? ", " + std::to_string(dropped) +
                                                                     " exchanges left out by the flight recorder"
                                                               : ", " + std::to_string(dropped) +
                                                                     " lines dropped by the writer"));
    report.push_back(first.seen ? std::to_string(failures) + " failed; the first: #" + std::to_string(first.seq) +
                                      " " + first.what
                                : std::string("no exchange failed"));
    report.push_back(timed ? "slowest: #" + std::to_string(slowestSeq) + " " + slowestWhat + ", " +
                                 std::to_string(slowestMicros) + " us"
                           : std::string("durations: not recorded (trace format 1)"));
    report.push_back("the trace itself, cut to the exchanges around the failure (trace cut)");

    if (asJson) {
        json doc;
        doc["trace"] = path;
        doc["events"] = events;
        doc["failures"] = failures;
        doc["requests"] = requestsJson(c, timed);
        doc["busiest_second"] = {{"second", busiestSecond}, {"events", busiestCount}};
        json firmwareJson = json::object();
        for (const auto& [node, seen] : versions) firmwareJson[node] = seen;
        doc["firmware"] = firmwareJson;
        doc["bug_report"] = report;
        if (!originsJson(header.origins).empty()) doc["origins"] = originsJson(header.origins);
        out << doc.dump(2) << '\n';
        return kExitOk;
    }
    out << path << ": " << events << " events, " << failures << " failed\n";
    // The cells are made before the table's title line is printed, as the widest sets the column.
    // Failures are joined as in "EINVALx3,ENODEVx1".
    std::vector<std::string> failedTexts;
    size_t failedWidth = sizeof "failed" - 1;
    for (const auto& entry : requests) {
        std::string failed;
        for (const auto& [why, count] : entry.second.failures) {
            failed += (failed.empty() ? "" : ",") + why + "x" + std::to_string(count);
        }
        failedTexts.push_back(failed.empty() ? "-" : failed);
        failedWidth = std::max(failedWidth, failedTexts.back().size());
    }
    // Needs `text` no longer than `failedWidth`, or the subtraction wraps; the loop above ensures
    // it for the cells, the starting width for the title.
    auto column = [&](const std::string& text) { return text + std::string(failedWidth - text.size(), ' '); };
    // Both forms are 8 characters wide, which keeps the columns aligned with or without durations.
    auto micros = [&](uint64_t value) {
        char text[24];
        snprintf(text, sizeof(text), " %7llu", static_cast<unsigned long long>(value));
        return timed ? std::string(text) : std::string("       -");
    };
    out << "node            request        count  " << column("failed") << "  p50 us  p90 us  p99 us  max us\n";
    // Steps through `failedTexts` alongside the map; the two match because both loops walk the
    // same unchanged `requests`.
    size_t row = 0;
    for (const auto& [key, stats] : requests) {
        char head[64];
        snprintf(head, sizeof(head), "%-15s %-14s %6llu  ", key.first.c_str(), key.second.c_str(),
                 static_cast<unsigned long long>(stats.count));
        out << head << column(failedTexts[row++]) << micros(stats.durations.percentile(0.50))
            << micros(stats.durations.percentile(0.90)) << micros(stats.durations.percentile(0.99))
            << micros(stats.durations.longest()) << '\n';
    }
    out << "busiest second: " << busiestSecond << " (" << busiestCount << " events)\n";
    out << "firmware: " << (firmware.empty() ? "no version asked" : firmware) << '\n';
    out << "for a bug report:\n";
    for (const std::string& line : report) out << "  " << line << '\n';
    return kExitOk;
}

}  // namespace trace
