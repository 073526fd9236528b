// Limits files: a team's rules for tuning values, as JSON laid out like a
// tuning file, each member naming its rule instead of its value.
//
//   {
//     "format": "ambrix-ir-limits", "formatVersion": 1,
//     "channels": {"mProxHysteresisThreshold": {"min": 10, "max": 400}},
//     "mTopRight": {"mAmbientSelection": {"max": 3, "severity": "warning"}},
//     "mSwipeCount": {"min": 1, "max": 8},
//     "order": [{"low": "channels.mSwipeCompleteLevel1Threshold",
//                "high": "channels.mSwipeCompleteLevel2Threshold"}]
//   }
//
// "channels" gives a rule to that member of each of the four LED channels;
// a channel's own rule for a member replaces it there. An order rule says
// the value of "low" must lie below that of "high" ("channels.m..." pairs
// the members of each channel). "severity" is "error" (the default) or
// "warning"; "note" is free text, kept and ignored.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ambrix_ir {

constexpr char kLimitsFormatName[] = "ambrix-ir-limits";
constexpr int kLimitsFormatVersion = 1;

enum class Severity { Error, Warning };
const char* severityName(Severity severity);

struct RangeRule {
    size_t value;  // value index
    std::optional<int64_t> min, max;
    Severity severity;
};

struct OrderRule {
    size_t low, high;  // value indexes
    Severity severity;
};

struct Limits {
    std::vector<RangeRule> ranges;  // in value order, at most one per value
    std::vector<OrderRule> orders;  // in file order
    std::string note;
};

// What was wrong, naming the member.
class LimitsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Limits parseLimitsFile(std::string_view text);

}  // namespace ambrix_ir
