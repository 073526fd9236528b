// The verdict of check and of watch --limits: what was checked (the
// header), the findings grouped as they are shown, and PASS or FAIL, as
// text or JSON.
#pragma once

#include <stddef.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/limits_file.h"
#include "files/member_values.h"
#include "files/reading_window.h"
#include "io.h"

namespace ambrix_ir {

// Groups in the order they are shown: the limits file's own, the block as
// a whole, each LED channel, the globals, the readings.
constexpr int kLimitsGroup = -2;
constexpr int kBlockGroup = -1;
constexpr int kGlobalGroup = static_cast<int>(kChannelCount);
constexpr int kReadingsGroup = kGlobalGroup + 1;

struct Finding {
    Severity severity;
    int group;
    std::string member;  // "" for the block as a whole
    std::string rule;    // what was broken, without the value: a baseline matches by it
    std::string message;
    std::optional<double> value, bound;  // for scripts; not every finding has both
    bool inBaseline = false;

    std::string key() const { return member + "\n" + rule; }
};

// Structural findings of a block or tuning file, and those of its members
// against `limits` (which may be null).
std::vector<Finding> memberFindings(const MemberValues& input, const Limits* limits);

// The readings of a window against the limits' reading rules; samples that
// could not be read are an error of their own.
std::vector<Finding> readingFindings(const ReadingWindow& window, const Limits& limits);

// What a verdict checked, shown above its findings.
struct Checked {
    const Limits* limits = nullptr;
    std::string membersSkipped, readingsSkipped;  // why not applied; empty: applied
    std::string hub;                              // "/dev/kovish, firmware 33"; empty: not live
    std::string time;                             // UTC, as verdictTime gives it
    std::string digestOf;                         // "block", "tuning file"; empty: none
    std::string content;                          // what the digest is of
    std::optional<TraceReference> trace;
    std::string window;  // windowLine's; empty: no readings
};

struct Verdict {
    std::string title;  // the first line: "check swipe.hex: ambrix-ir hex, version 7"
    std::string input;  // as named
    std::string read;   // how it was read: "swipe.hex: ambrix-ir hex, version 7"
    Checked checked;
    std::vector<Finding> findings;
    bool withBaseline = false;

    bool passes() const;
};

// The verdict of a watch: the readings against the limits, the member
// rules said as not applied.
Verdict readingsVerdict(const Limits& limits, const ReadingWindow& window, const std::string& windowLine);

// Adds the limits' bounds that can never fire, as warnings, and puts the
// findings in group order.
void completeFindings(Verdict& verdict);

// "2027-01-04T15:17:04Z": SOURCE_DATE_EPOCH when set, else now; a
// SOURCE_DATE_EPOCH that is not whole seconds is bad input.
std::string verdictTime();

void writeVerdict(const Verdict& verdict, bool json, const Style& style, std::ostream& out);

}  // namespace ambrix_ir
