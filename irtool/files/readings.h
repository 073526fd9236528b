// The hub's diagnostic readings, the LED analytics and the state
// information, read through the core's register frames and reply decoding
// as the library's natives read them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics/replies.h"
#include "core/hub/hub_kind.h"

namespace ambrix_ir {

constexpr size_t kReadingCount = kLedAnalyticsFieldCount + kStateInformationFieldCount;

// The Java field names, LED analytics first, each in reply order.
const char* readingName(size_t reading);
int findReading(std::string_view name);  // index, or -1
std::vector<std::string> readingNames();

// What a reading can be: its field's unsigned range, or a Java int's for a
// four-byte field, which arrives as its bit pattern.
int64_t lowestReading(size_t reading);
int64_t highestReading(size_t reading);

struct Readings {
    std::string failure;  // empty when both registers were read
    int32_t values[kReadingCount] = {};
};

// Both registers of the detected hub, one exchange each; a failure names
// the node, the call that failed (open, or the ioctl and its request), the
// register and the system's error, and leaves the values 0.
Readings readDiagnostics(HubKind hubKind);

// What `node` answers GET_VERSION with: the firmware version, or none and
// the system's error (never 0) why not.
struct VersionAnswer {
    std::optional<int> version;
    int error = 0;
};
VersionAnswer askVersion(const char* node);

// "/dev/kovish, firmware 33": the detected hub as a verdict names it; the
// firmware "unknown" with the system's error when its version is not read.
std::string hubIdentity(HubKind hubKind);

// One sample of a watch: the deadline it kept (start + index intervals)
// and when it was taken, both from the first deadline. It is shown as
// sample index + 1 everywhere: the first sample is sample 1.
struct WatchSample {
    int64_t index;
    int64_t startedNs;
    bool late;
    Readings readings;
    // What of the IR configuration block changed since the sample before
    // ("mSwipeCount, mSwipeHighThreshold"): an apply. Empty when nothing
    // did, or the block was not read.
    std::string blockChange;
};

// "mAmbientMinRead=12 mAmbientMaxRead=40 ... mCustomOnTime=0".
std::string readingsLine(const Readings& readings);

}  // namespace ambrix_ir
