// watch: the LED analytics and the state information over time, on fixed
// deadlines.
#include <time.h>

#include <algorithm>
#include <memory>
#include <ostream>

#include "commands.h"
#include "durations.h"
#include "errors.h"
#include "interruption.h"
#include "files/readings.h"
#include "show/watch_chart.h"

namespace ambrix_ir {

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kLeastInterval = 1000000;      // 1ms
constexpr int64_t kMostInterval = 3600 * kSecond;  // 1h
constexpr int64_t kMostDuration = 30LL * 24 * 3600 * kSecond;

struct WatchOptions {
    std::string every = "100ms";
    int64_t count = 0;
    std::string forDuration;
    std::string csv, svg;
};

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

std::string millis(int64_t nanoseconds) {
    char text[32];
    snprintf(text, sizeof text, "%.1fms", static_cast<double>(nanoseconds) / 1e6);
    return text;
}

std::string secondsText(int64_t nanoseconds) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", static_cast<double>(nanoseconds) / 1e9);
    return text;
}

// CSV times to the microsecond, for whoever measures the deadlines.
std::string csvSeconds(int64_t nanoseconds) {
    char text[32];
    snprintf(text, sizeof text, "%.6f", static_cast<double>(nanoseconds) / 1e9);
    return text;
}

// The terminal's table, drawn over itself at each sample.
class LiveTable {
public:
    LiveTable(std::ostream& out, const Style& style) : out_(out), style_(style) {}

    void draw(const WatchSample& sample, const std::string& every, const Readings* lowest,
              const Readings* highest, const std::string& status) {
        if (lines_ > 0) out_ << "\x1b[" << lines_ << "A";
        lines_ = 0;
        line(style_.bold("sample " + std::to_string(sample.index + 1) + " at " +
                         secondsText(sample.startedNs) + " s, every " + every));
        char row[128];
        snprintf(row, sizeof row, "%-22s %12s %12s %12s", "reading", "value", "min", "max");
        line(style_.dim(row));
        for (size_t r = 0; r < kReadingCount; ++r) {
            if (sample.readings.failure.empty()) {
                snprintf(row, sizeof row, "%-22s %12d %12d %12d", readingName(r),
                         sample.readings.values[r], lowest->values[r], highest->values[r]);
            } else {
                snprintf(row, sizeof row, "%-22s %12s %12s %12s", readingName(r), "-",
                         lowest != nullptr ? std::to_string(lowest->values[r]).c_str() : "-",
                         highest != nullptr ? std::to_string(highest->values[r]).c_str() : "-");
            }
            line(row);
        }
        line(status);
        out_.flush();
    }

private:
    void line(const std::string& text) {
        out_ << "\x1b[2K" << text << "\n";
        ++lines_;
    }
    std::ostream& out_;
    Style style_;
    int lines_ = 0;
};

std::string csvText(const std::vector<WatchSample>& samples, int64_t interval) {
    std::string text = "sample,deadline_s,time_s,late";
    for (size_t r = 0; r < kReadingCount; ++r) text += std::string(",") + readingName(r);
    text += ",failure\n";
    for (const WatchSample& sample : samples) {
        text += std::to_string(sample.index) + "," + csvSeconds(sample.index * interval) + "," +
                csvSeconds(sample.startedNs) + "," + (sample.late ? "1" : "0");
        for (size_t r = 0; r < kReadingCount; ++r) {
            text += "," + (sample.readings.failure.empty()
                               ? std::to_string(sample.readings.values[r])
                               : std::string());
        }
        std::string failure = sample.readings.failure;
        std::replace(failure.begin(), failure.end(), '"', '\'');
        text += "," + (failure.empty() ? "" : "\"" + failure + "\"") + "\n";
    }
    return text;
}

void watch(const WatchOptions& options, ToolIo& io) {
    int64_t interval = parseDuration("--every", options.every, kLeastInterval, kMostInterval);
    int64_t duration = options.forDuration.empty()
                           ? 0
                           : parseDuration("--for", options.forDuration, 1, kMostDuration);
    if (!options.csv.empty()) checkWritable(options.csv, io);
    if (!options.svg.empty()) checkWritable(options.svg, io);
    std::string every = formatDuration(interval);
    HubKind hubKind = detectHubKind();

    Interruption interruption;
    Style style{io.colour};
    LiveTable table(io.out, style);
    std::vector<WatchSample> samples;
    Readings lowest, highest;
    bool anyGood = false;
    size_t late = 0, failed = 0, skipped = 0;
    int64_t latest = 0;
    std::string lastProblem;
    // A sample that starts a tenth of an interval after its deadline is
    // late; one a whole interval late gives up the deadlines it missed
    // rather than bunching samples to catch up.
    const int64_t lateAfter = interval / 10;
    int64_t start = monotonicNow();
    for (int64_t index = 0;; ++index) {
        if (options.count > 0 && static_cast<int64_t>(samples.size()) >= options.count) break;
        if (duration > 0 && index * interval >= duration) break;
        if (!sleepUntil(start + index * interval, interruption)) break;
        int64_t startedAt = monotonicNow() - start;
        int64_t behind = startedAt - index * interval;
        if (behind >= interval) {
            int64_t missed = behind / interval;
            skipped += static_cast<size_t>(missed);
            index += missed;
            if (duration > 0 && index * interval >= duration) break;
            behind = startedAt - index * interval;
        }
        WatchSample sample{index, startedAt, behind > lateAfter, readDiagnostics(hubKind)};
        std::string problem;
        if (sample.late) {
            ++late;
            latest = std::max(latest, behind);
            problem = "late by " + millis(behind);
        }
        if (!sample.readings.failure.empty()) {
            ++failed;
            problem = "failed: " + sample.readings.failure;
        } else {
            for (size_t r = 0; r < kReadingCount; ++r) {
                int32_t value = sample.readings.values[r];
                lowest.values[r] = anyGood ? std::min(lowest.values[r], value) : value;
                highest.values[r] = anyGood ? std::max(highest.values[r], value) : value;
            }
            anyGood = true;
        }
        if (io.outIsTerminal) {
            if (!problem.empty()) lastProblem = "sample " + std::to_string(index + 1) + ": " + problem;
            std::string status = std::to_string(late) + " late, " + std::to_string(failed) +
                                 " failed" + (skipped > 0 ? ", " + std::to_string(skipped) + " skipped" : "") +
                                 (lastProblem.empty() ? "" : "; " + lastProblem);
            table.draw(sample, every, anyGood ? &lowest : nullptr, anyGood ? &highest : nullptr,
                       status);
        } else {
            io.out << "t=" << secondsText(startedAt) << " sample=" << index + 1 << " "
                   << readingsLine(sample.readings)
                   << (sample.late ? " late=" + millis(behind) : "") << "\n";
            io.out.flush();
        }
        samples.push_back(std::move(sample));
    }
    if (!options.csv.empty()) writeOutput(options.csv, csvText(samples, interval), false, io);
    if (!options.svg.empty()) writeOutput(options.svg, stripChart(samples, interval), false, io);
    std::string summary = std::to_string(samples.size()) + " samples every " + every + "; " +
                          (late == 0 ? "none late" : std::to_string(late) + " late (at most by " + millis(latest) + ")") +
                          (skipped == 0 ? "" : ", " + std::to_string(skipped) + " deadlines skipped") + ", " +
                          (failed == 0 ? "none failed" : std::to_string(failed) + " failed");
    if (failed > 0) throw hubFailed(summary);
    say(io, summary);
}

}  // namespace

void addWatchCommand(Commands& commands) {
    ToolIo& io = commands.io;
    auto options = std::make_shared<WatchOptions>();
    CLI::App* command = commands.add(
        "watch", "read the LED analytics and the state information over time",
        {kDoneStatus, {kExitHubFailed, "a sample failed"}, kBadInputStatus},
        [options, &io] { watch(*options, io); });
    command->add_option("--every", options->every,
                        "the interval: a number and its unit (us, ms, s, m, h), 1ms to 1h; "
                        "default 100ms")
        ->type_name("DURATION");
    CLI::Option* count = command->add_option("--count", options->count, "stop after N samples")
                             ->type_name("N")
                             ->transform(wholeNumber(1, INT64_MAX));
    command->add_option("--for", options->forDuration, "stop after this long")
        ->type_name("DURATION")
        ->excludes(count);
    command->add_option("--csv", options->csv, "also write every sample to this CSV file")
        ->type_name("FILE");
    command->add_option("--svg", options->svg,
                        "also draw every reading over time to this SVG file")
        ->type_name("FILE");
    command->footer(
        "Reads both diagnostic registers of the detected hub, as the library's "
        "getLedAnalytics and getStateInformation do, once per interval, until --count or --for "
        "is reached or SIGINT (Ctrl-C) ends it. Samples keep fixed deadlines (start + n "
        "intervals), so a slow one does not move the next. On a terminal a table shows each "
        "reading's value and its minimum and maximum so far, refreshed in place; otherwise one "
        "line per sample (t=SECONDS sample=N NAME=VALUE ...). A sample that starts more than "
        "a tenth of an interval after its deadline is marked late; one a whole interval late "
        "skips the deadlines it missed. A failed sample is named (node, request, system's "
        "error) and the watch goes on. --csv and --svg are written "
        "when the watch ends.");
}

}  // namespace ambrix_ir
