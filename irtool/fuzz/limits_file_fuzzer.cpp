// Any input either is refused with a LimitsFileError or gives rules that
// name real members, one range rule per value at most, each with bounds in
// order, orders between two different members, reading rules that name
// real readings, one per reading at most, each bounding something, and
// bounds that never fire lying at or past their field's range.
#include <stdint.h>
#include <stdlib.h>

#include <string_view>

#include "files/limits_file.h"
#include "files/readings.h"
#include "core/tuning/tuning_layout.h"

using namespace ambrix_ir;

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool inOrder(const Bounds& bounds) {
    return !bounds.min || !bounds.max || *bounds.min <= *bounds.max;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Limits limits;
    try {
        limits = parseLimitsFile(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const LimitsFileError&) {
        return 0;
    }
    size_t previous = 0;
    bool first = true;
    for (const RangeRule& rule : limits.ranges) {
        if (rule.value >= kTuningValueCount || (!first && rule.value <= previous)) abort();
        if (!rule.bounds.any() || !inOrder(rule.bounds)) abort();
        previous = rule.value;
        first = false;
    }
    for (const OrderRule& rule : limits.orders) {
        if (rule.low >= kTuningValueCount || rule.high >= kTuningValueCount || rule.low == rule.high) {
            abort();
        }
    }
    first = true;
    for (const ReadingRule& rule : limits.readings) {
        if (rule.reading >= kReadingCount || (!first && rule.reading <= previous)) abort();
        if (!rule.sample.any() && !rule.mean.any() && !rule.spread.any()) abort();
        if (!inOrder(rule.sample) || !inOrder(rule.mean) || !inOrder(rule.spread)) abort();
        previous = rule.reading;
        first = false;
    }
    for (const IdleBound& idle : limits.idle) {
        bool low = idle.rule.size() >= 3 && idle.rule.compare(idle.rule.size() - 3, 3, "min") == 0;
        if (low ? idle.bound > idle.lowest : idle.bound < idle.highest) abort();
        if (idle.bound < kLeastBound || idle.bound > kMostBound) abort();
    }
    return 0;
}
