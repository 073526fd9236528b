#include "files/reading_window.h"

#include <time.h>

#include <algorithm>

#include "durations.h"

namespace ambrix_ir {

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kLeastInterval = 1000000;        // 1ms
constexpr int64_t kMostInterval = 3600 * kSecond;  // 1h
constexpr int64_t kMostDuration = 30LL * 24 * 3600 * kSecond;

int64_t monotonicNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

// Sleeps to an absolute deadline, so that the time a sample takes does not
// push the next one later; false when interrupted.
bool sleepUntil(int64_t deadline, const Interruption& interruption) {
    timespec until{static_cast<time_t>(deadline / kSecond), static_cast<long>(deadline % kSecond)};
    while (!interruption.requested()) {
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == 0) return true;
    }
    return false;
}

}  // namespace

SamplingPlan samplingPlan(const SamplingOptions& options) {
    return {parseDuration("--every", options.every, kLeastInterval, kMostInterval), options.count,
            options.forDuration.empty()
                ? 0
                : parseDuration("--for", options.forDuration, 1, kMostDuration)};
}

SamplingTotals sampleReadings(HubKind hubKind, const SamplingPlan& plan,
                              const Interruption& interruption,
                              const std::function<void(const WatchSample&, int64_t behind,
                                                       const SamplingTotals& sofar)>& each) {
    SamplingTotals totals;
    const int64_t interval = plan.interval, lateAfter = interval / 10;
    int64_t start = monotonicNow();
    for (int64_t index = 0;; ++index) {
        if (plan.count > 0 && static_cast<int64_t>(totals.samples) >= plan.count) break;
        if (plan.duration > 0 && index * interval >= plan.duration) break;
        if (!sleepUntil(start + index * interval, interruption)) break;
        int64_t startedAt = monotonicNow() - start;
        int64_t behind = startedAt - index * interval;
        if (behind >= interval) {
            int64_t missed = behind / interval;
            totals.skipped += static_cast<size_t>(missed);
            index += missed;
            if (plan.duration > 0 && index * interval >= plan.duration) break;
            behind = startedAt - index * interval;
        }
        WatchSample sample{index, startedAt, behind > lateAfter, readDiagnostics(hubKind), ""};
        if (sample.late) {
            ++totals.late;
            totals.latest = std::max(totals.latest, behind);
        }
        if (!sample.readings.failure.empty()) ++totals.failed;
        ++totals.samples;
        each(sample, behind, totals);
    }
    return totals;
}

std::string windowLine(const SamplingTotals& totals, const SamplingPlan& plan) {
    return std::to_string(totals.samples) + (totals.samples == 1 ? " sample" : " samples") +
           " every " + formatDuration(plan.interval) +
           (totals.skipped == 0 ? "" : ", " + std::to_string(totals.skipped) + " deadlines skipped");
}

void ReadingWindow::add(const WatchSample& sample) {
    if (!sample.readings.failure.empty()) {
        if (failed_++ == 0) {
            firstFailure_ = sample.readings.failure;
            firstFailedSample_ = sample.index + 1;
        }
        return;
    }
    for (size_t r = 0; r < kReadingCount; ++r) {
        int64_t value = sample.readings.values[r];
        if (read_ == 0 || value < lowest_[r]) {
            lowest_[r] = value;
            lowestAt_[r] = sample.index + 1;
        }
        if (read_ == 0 || value > highest_[r]) {
            highest_[r] = value;
            highestAt_[r] = sample.index + 1;
        }
        sum_[r] += value;
    }
    ++read_;
}

}  // namespace ambrix_ir
