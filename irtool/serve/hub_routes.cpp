// The hub: one sample of watch's readings, the bus log, the apply marks.
#include <cmath>
#include <cstdlib>
#include <string>

#include "files/readings.h"
#include "serve/readings_sampler.h"
#include "serve/routes.h"
#include "serve/shown_input.h"
#include "trace/write/trace_format.h"
#include "core/hub/hub_kind.h"

namespace ambrix_ir::serve {

namespace {

uint64_t afterParameter(const httplib::Request& request) {
    if (!request.has_param("after")) return 0;
    std::string text = request.get_param_value("after");
    // At most 19 digits: the largest, 9999999999999999999, still fits in 64 bits, so stoull below
    // cannot overflow. Signs and spaces, which stoull would accept, are refused here.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw ApiError{400, "after=" + shownInput(text) + ": not an entry number"};
    }
    return std::stoull(text);
}

// `after` of the readings' ring: a time in ms, as a sample's t_ms gives it.
double afterMsParameter(const httplib::Request& request) {
    // Without the parameter, -1 lies below any time counted from a start, 0 included.
    if (!request.has_param("after")) return -1;
    std::string text = request.get_param_value("after");
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // An empty text needs its own test, as strtod then stops at the terminator just as after a
    // whole number. "12x" stops at the x and is refused; "1e3" reads as 1000; "inf" and "nan"
    // parse but are not finite.
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        throw ApiError{400, "after=" + text + ": not a time in ms"};
    }
    return value;
}

// The body holds either "failure" or "values" beside its time, not both, so a reader must look for
// which one came.
nlohmann::json readingsJson(double tMs, const Readings& readings) {
    nlohmann::json body = {{"t_ms", tMs}};
    if (!readings.failure.empty()) {
        body["failure"] = readings.failure;
    } else {
        nlohmann::json values = nlohmann::json::object();
        for (size_t i = 0; i < kReadingCount; ++i) values[readingName(i)] = readings.values[i];
        body["values"] = values;
    }
    return body;
}

nlohmann::json entryJson(const HubLogEntry& entry) {
    nlohmann::json json = {{"n", entry.n},           {"t_ms", entry.tMs},         {"node", entry.node},
                           {"request", entry.request}, {"result", entry.result}, {"bytes", entry.bytes}};
    // "errno" and "poll" are left out when they have nothing to say; a reader takes a missing one
    // as no error, or as not a poll.
    if (entry.error != 0) json["errno"] = trace::errnoName(entry.error);
    if (entry.poll) json["poll"] = true;
    return json;
}

}  // namespace

// The handlers keep a reference to the workbench, so it must outlive the server's last call of
// them.
void addHubRoutes(Workbench& workbench) {
    httplib::Server& http = workbench.http();
    http.Get("/api/hub/readings", [&workbench](const httplib::Request&, httplib::Response& response) {
        Readings readings;
        double tMs;
        {
            // Held for the whole sample, and let go before the answer is built. The time is taken
            // after the lock, so a wait for the hub does not make the sample look older than it
            // is.
            std::lock_guard<std::mutex> lock(workbench.hubLock());
            HubLog::PollScope polling;
            tMs = workbench.hubLog().sinceStartMs();
            readings = readDiagnostics(detectHubKind());
        }
        answer(response, readingsJson(tMs, readings));
    });
    // What the server sampled since `after`, from the ring: no exchange.
    http.Get("/api/hub/readings/ring", [&workbench](const httplib::Request& request, httplib::Response& response) {
        nlohmann::json samples = nlohmann::json::array();
        for (const ReadingsSample& sample : workbench.readings().after(afterMsParameter(request))) {
            samples.push_back(readingsJson(sample.tMs, sample.readings));
        }
        answer(response, {{"samples", samples}, {"intervalMs", kSampleIntervalMs}});
    });
    http.Get("/api/hub/log", [&workbench](const httplib::Request& request, httplib::Response& response) {
        // `next` is the `after` of the next call: the newest entry given.
        uint64_t next = afterParameter(request);
        nlohmann::json entries = nlohmann::json::array();
        for (const HubLogEntry& entry : workbench.hubLog().after(next)) {
            entries.push_back(entryJson(entry));
            // Entries come oldest first, so the last one leaves the highest number: after=40 with
            // 41 to 43 in the log gives 43. With nothing newer, next stays 40 and the caller asks
            // again from the same place. Entries the log has already dropped show as a jump in the
            // numbers.
            next = entry.n;
        }
        answer(response, {{"entries", entries}, {"next", next}});
    });
    http.Get("/api/hub/applied", [&workbench](const httplib::Request&, httplib::Response& response) {
        nlohmann::json marks = nlohmann::json::array();
        for (const AppliedMark& mark : workbench.appliedMarks()) {
            marks.push_back({{"t_ms", mark.tMs}, {"name", mark.name}});
        }
        answer(response, {{"marks", marks}});
    });
}

}  // namespace ambrix_ir::serve
