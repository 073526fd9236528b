// Any input either is refused with a LimitsFileError or gives rules that
// name real members, one range rule per value at most, each with bounds in
// order, and orders between two different members.
#include <stdint.h>
#include <stdlib.h>

#include <string_view>

#include "files/limits_file.h"
#include "core/tuning/tuning_layout.h"

using namespace ambrix_ir;

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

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
        if (!rule.min && !rule.max) abort();
        if (rule.min && rule.max && *rule.min > *rule.max) abort();
        previous = rule.value;
        first = false;
    }
    for (const OrderRule& rule : limits.orders) {
        if (rule.low >= kTuningValueCount || rule.high >= kTuningValueCount || rule.low == rule.high) {
            abort();
        }
    }
    return 0;
}
