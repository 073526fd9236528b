// A trace summed up for a bug report: per node and request how many, how
// many failed and with which errno, how long they took; the busiest second,
// the firmware versions seen, and the few lines a report should carry.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "core/exit_status.h"
#include "trace/read/trace_reader.h"

namespace trace {

// What `trace stats` counts, an event at a time: of a whole trace, or of
// any run of its events (the workbench's range).
class TraceTally {
public:
    TraceTally();
    ~TraceTally();
    TraceTally(const TraceTally&) = delete;
    TraceTally& operator=(const TraceTally&) = delete;

    void add(const TraceEvent& event);
    // "events", "failures" and "requests" as `trace stats --json` gives
    // them; durations null for a trace of `header`'s that has none.
    nlohmann::ordered_json json(const TraceHeader& header) const;

    struct Counts;

private:
    std::unique_ptr<Counts> counts_;
    friend int runTraceStats(const std::string& path, bool json, std::ostream& out, std::ostream& err);
};

int runTraceStats(const std::string& path, bool json, std::ostream& out, std::ostream& err);

}  // namespace trace
