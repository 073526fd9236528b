// A window of the hub's readings: samples taken on fixed deadlines (start
// + n intervals), as watch shows them and as check --live judges them, and
// what the window held of each reading.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "files/readings.h"
#include "interruption.h"

namespace ambrix_ir {

// How long to sample: --every, and --count or --for (neither: until
// interrupted), as the command line gives them.
struct SamplingOptions {
    std::string every = "100ms";
    int64_t count = 0;
    std::string forDuration;
};

struct SamplingPlan {
    int64_t interval;
    int64_t count;     // 0: no count
    int64_t duration;  // 0: no duration
};

// The options read, or bad input that names the option.
SamplingPlan samplingPlan(const SamplingOptions& options);

struct SamplingTotals {
    size_t samples = 0, late = 0, failed = 0, skipped = 0;
    int64_t latest = 0;  // the most a late sample was behind its deadline
};

// Samples the detected hub's readings on the plan's deadlines until it is
// done or interrupted, and hands each to `each` with how far behind its
// deadline it started and the totals so far, itself counted. A sample that starts a tenth of an interval after
// its deadline is late; one a whole interval late gives up the deadlines
// it missed rather than bunching samples to catch up.
SamplingTotals sampleReadings(HubKind hubKind, const SamplingPlan& plan,
                              const Interruption& interruption,
                              const std::function<void(const WatchSample&, int64_t behind,
                                                       const SamplingTotals& sofar)>& each);

// "10 samples every 100ms", and the deadlines skipped if any: the window a
// verdict judged.
std::string windowLine(const SamplingTotals& totals, const SamplingPlan& plan);

// What the samples read held of each reading; failed samples count apart.
class ReadingWindow {
public:
    void add(const WatchSample& sample);

    size_t read() const { return read_; }
    size_t failed() const { return failed_; }
    const std::string& firstFailure() const { return firstFailure_; }
    int64_t firstFailedSample() const { return firstFailedSample_; }

    // Of the samples read; only when read() > 0. Samples count from 1.
    int64_t lowest(size_t reading) const { return lowest_[reading]; }
    int64_t highest(size_t reading) const { return highest_[reading]; }
    int64_t lowestAt(size_t reading) const { return lowestAt_[reading]; }
    int64_t highestAt(size_t reading) const { return highestAt_[reading]; }
    double mean(size_t reading) const { return static_cast<double>(sum_[reading]) / static_cast<double>(read_); }

private:
    size_t read_ = 0, failed_ = 0;
    std::string firstFailure_;
    int64_t firstFailedSample_ = 0;
    int64_t lowest_[kReadingCount] = {}, highest_[kReadingCount] = {};
    int64_t lowestAt_[kReadingCount] = {}, highestAt_[kReadingCount] = {};
    int64_t sum_[kReadingCount] = {};
};

}  // namespace ambrix_ir
