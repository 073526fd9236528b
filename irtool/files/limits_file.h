// Limits files: a team's rules for tuning values, as JSON laid out like a
// tuning file, each member naming its rule instead of its value, and for
// the hub's readings under "readings".
//
//   {
//     "format": "ambrix-ir-limits", "formatVersion": 1,
//     "channels": {"mProxHysteresisThreshold": {"min": 10, "max": 400}},
//     "mTopRight": {"mAmbientSelection": {"max": 3, "severity": "warning"}},
//     "mSwipeCount": {"min": 1, "max": 8},
//     "order": [{"low": "channels.mSwipeCompleteLevel1Threshold",
//                "high": "channels.mSwipeCompleteLevel2Threshold"}],
//     "readings": {"mAmbientMaxRead": {"max": 4000, "mean": {"min": 100},
//                                      "spread": {"max": 50}}}
//   }
//
// "channels" gives a rule to that member of each of the four LED channels;
// a channel's own rule for a member replaces it there. An order rule says
// the value of "low" must lie below that of "high" ("channels.m..." pairs
// the members of each channel). A reading's "min" and "max" bound every
// sample, "mean" and "spread" (highest less lowest) the window of samples.
// "severity" is "error" (the default) or "warning"; "note" is free text,
// kept and shown with the verdict.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io.h"

namespace ambrix_ir {

constexpr char kLimitsFormatName[] = "ambrix-ir-limits";
constexpr int kLimitsFormatVersion = 1;

enum class Severity { Error, Warning };
const char* severityName(Severity severity);

struct Bounds {
    std::optional<int64_t> min, max;
    bool any() const { return min || max; }
};

struct RangeRule {
    size_t value;  // value index
    Bounds bounds;
    Severity severity;
};

struct OrderRule {
    size_t low, high;  // value indexes
    Severity severity;
};

// A reading's rule: every sample within `sample`, the window's mean within
// `mean`, its spread within `spread`; any of them may bound nothing.
struct ReadingRule {
    size_t reading;  // index of readingName
    Bounds sample, mean, spread;
    Severity severity;
};

// A bound no value can pass: "max 300" on a one-byte member, "min 0" on an
// unsigned one. Kept to be said as a warning, never to fail.
struct IdleBound {
    std::string name;  // as the file names it: "channels.mSwipeCount", "readings.mState"
    std::string rule;  // "max", "mean min", ...
    int64_t bound;
    int64_t lowest, highest;  // what the field can hold
};

struct Limits {
    std::vector<RangeRule> ranges;     // in value order, at most one per value
    std::vector<OrderRule> orders;     // in file order
    std::vector<ReadingRule> readings;  // in reading order, at most one per reading
    std::vector<IdleBound> idle;       // in file order
    std::string note;
    std::string name;  // the file's, as the tool names it
};

// Every bound a file gives is a Java int.
constexpr int64_t kLeastBound = INT32_MIN;
constexpr int64_t kMostBound = INT32_MAX;

// What was wrong, naming the member.
class LimitsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Limits parseLimitsFile(std::string_view text);

// The file at `path` ("-": standard input), or bad input naming it.
Limits loadLimits(const std::string& path, ToolIo& io);

}  // namespace ambrix_ir
