/*
 * Draws a series of samples as one SVG picture with a title, a time axis, marks for failed, late
 * and block-changing samples, and a strip with a line for each reading. stripChart appends the
 * elements in painting order, so the grid and the marks lie under the strips. Positions across
 * come from a sample's start time; positions down come from `top`, which moves strip by strip and
 * has to end at the `bottom` worked out beforehand. A sample with a failure text has no values to
 * use: it is left out of the scales and breaks the lines.
 */
#include "show/watch_chart.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "durations.h"
#include "report_time.h"
#include "show/xml_text.h"

namespace ambrix_ir {

namespace {

constexpr double kWidth = 1000, kLeft = 250, kRight = 30, kTop = 104, kStrip = 46, kGap = 12;
constexpr double kHeading = 20;
// 1000 - 250 - 30 leaves 720 units for the time span; the 250 at the left hold the names and the
// scale values.
constexpr double kPlotWidth = kWidth - kLeft - kRight;

// The kinds of reading, each a run of readings in reply order.
struct Kind {
    const char* name;
    size_t first, count;
};
// Each kind starts where the one before it ends, so that every reading is drawn once. The state is
// a kind of its own because on a scale shared with the 32-bit times its line could be pressed
// flat.
constexpr Kind kKinds[] = {
    {"LED analytics, 16-bit readings", 0, kLedAnalyticsFieldCount},
    {"state", kLedAnalyticsFieldCount, 1},
    {"state times, 32-bit values", kLedAnalyticsFieldCount + 1, kStateInformationFieldCount - 1},
};
// The height of the chart is reckoned from kReadingCount but the strips are drawn from kKinds, so
// the two have to agree.
static_assert(kLedAnalyticsFieldCount + kStateInformationFieldCount == kReadingCount,
              "every reading is of one kind");

std::string number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most ten ticks.
double tickStep(double span) {
    // The span is raised to at least 0.001 because log10 of 0 is minus infinity. A span of 45
    // gives the power 10, and 45 / 10 = 4.5 ticks fit, so the step is 10.
    double step = pow(10, floor(log10(std::max(span, 1e-3))));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (step * factor) <= 10) return step * factor;
    }
    return step * 10;
}

// Starts inverted, so the first value replaces both ends; a range that is still inverted has seen
// no value.
struct Range {
    int64_t low = INT64_MAX, high = INT64_MIN;
    bool empty() const { return low > high; }
};

// Covers `count` readings from `first` on: a whole kind for a shared scale, or a single reading
// with a count of 1. The result is empty when every sample failed.
Range rangeOf(const std::vector<WatchSample>& samples, size_t first, size_t count) {
    Range range;
    for (const WatchSample& sample : samples) {
        if (!sample.readings.failure.empty()) continue;
        for (size_t r = first; r < first + count; ++r) {
            range.low = std::min<int64_t>(range.low, sample.readings.values[r]);
            range.high = std::max<int64_t>(range.high, sample.readings.values[r]);
        }
    }
    return range;
}

// Indexes count from 0, the names shown from 1.
std::string sampleName(const WatchSample& sample) { return "sample " + std::to_string(sample.index + 1); }

// `style` also has to close the element: callers end it with "/>" or with a <title> and "</line>"
// to give the line a tooltip.
std::string verticalLine(double x, double y1, double y2, const std::string& style) {
    return "<line x1=\"" + number(x) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x) +
           "\" y2=\"" + number(y2) + "\" " + style;
}

}  // namespace

std::string stripChart(const std::vector<WatchSample>& samples, int64_t intervalNs,
                       const ChartSource& source, ChartScale scale) {
    double seconds = 0;
    size_t late = 0, failed = 0, applies = 0;
    for (const WatchSample& sample : samples) {
        seconds = std::max(seconds, static_cast<double>(sample.startedNs) * 1e-9);
        if (sample.late) ++late;
        if (!sample.readings.failure.empty()) ++failed;
        if (!sample.blockChange.empty()) ++applies;
    }
    // At least one interval is shown. A lone sample at time 0 would otherwise give a span of 0, by
    // which xOf divides.
    seconds = std::max(seconds, static_cast<double>(intervalNs) * 1e-9);
    // Has to match how `top` advances below: kHeading for each kind, and kStrip + kGap for each
    // reading. With three kinds and 10 readings it is 104 + 60 + 580 = 744.
    double bottom = kTop + static_cast<double>(std::size(kKinds)) * kHeading +
                    static_cast<double>(kReadingCount) * (kStrip + kGap);
    // The 50 units below the axis hold the tick labels at 18 and the axis title at 38.
    double height = bottom + 50;
    // In a span of 10 s, a sample at 2.5 s lands at 250 + 0.25 * 720 = 430.
    auto xOf = [&](int64_t ns) { return kLeft + static_cast<double>(ns) * 1e-9 / seconds * kPlotWidth; };

    std::string title = "LED analytics and state information of " + source.hub +
                        (source.firmware ? ", firmware " + std::to_string(*source.firmware) : "");
    std::string counts = std::to_string(samples.size()) + " samples every " +
                         formatDuration(intervalNs) + " over " + number(seconds) + " s; " +
                         std::to_string(late) + " late (orange), " + std::to_string(failed) +
                         " failed (red), " + std::to_string(applies) +
                         (applies == 1 ? " apply" : " applies") + " (green: the block changed)";
    std::string started = "watched from " + utcText(source.started) + "; " +
                          (scale == ChartScale::Shared
                               ? "one value scale per kind of reading"
                               : "each strip scaled from its own minimum to its maximum");
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) +
                      "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(kWidth) + " " +
                      number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    // The title holds the hub's name, and an & or < in it would break the XML, so the text is
    // escaped wherever it is written.
    svg += "<desc>" + xmlEscaped(title + "\n" + counts + "\n" + started) + "</desc>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"10\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" + xmlEscaped(title) +
           "</text>\n";
    svg += "<text x=\"10\" y=\"44\" fill=\"#444\">" + xmlEscaped(counts) + "</text>\n";
    svg += "<text x=\"10\" y=\"62\" fill=\"#444\">" + xmlEscaped(started) + "</text>\n";

    // Time axis and its grid through every strip.
    double step = tickStep(seconds);
    // Counted, not summed: adding up the step drifts, and could drop the last tick.
    int ticks = static_cast<int>(floor(seconds / step + 1e-6));
    // The 1e-6 in the count catches a quotient that falls just short of a whole number: 0.3 / 0.1
    // comes out as 2.9999999999999996 and would lose its last tick.
    for (int tick = 0; tick <= ticks; ++tick) {
        double t = tick * step;
        double x = kLeft + t / seconds * kPlotWidth;
        svg += verticalLine(x, kTop - 4, bottom, "stroke=\"#e4e4e4\"/>\n");
        char label[32];
        // Steps under a second need the decimal; without it 0.2 and 0.4 would both read "0 s".
        if (step < 1) snprintf(label, sizeof label, "%.1f s", t);
        else snprintf(label, sizeof label, "%.0f s", t);
        svg += "<text x=\"" + number(x) + "\" y=\"" + number(bottom + 18) +
               "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(bottom) + "\" x2=\"" +
           number(kLeft + kPlotWidth) + "\" y2=\"" + number(bottom) + "\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + number(kLeft + kPlotWidth / 2) + "\" y=\"" + number(bottom + 38) +
           "\" text-anchor=\"middle\">time since the first sample, in seconds (s)</text>\n";
    for (const WatchSample& sample : samples) {
        double x = xOf(sample.startedNs);
        // A sample that failed and was late gets only the red line, though it counts in both
        // totals. The mark for a changed block is drawn apart from these, so it can stand beside
        // either.
        if (!sample.readings.failure.empty()) {
            svg += verticalLine(x, kTop - 4, bottom,
                                "stroke=\"#d62728\" stroke-opacity=\"0.6\"><title>" +
                                    xmlEscaped(sampleName(sample) + " failed: " +
                                               sample.readings.failure) +
                                    "</title></line>\n");
        } else if (sample.late) {
            // Only a short mark across the axis, as the values of a late sample are still drawn in
            // the strips.
            svg += verticalLine(x, bottom - 6, bottom + 4,
                                "stroke=\"#ff7f0e\" stroke-width=\"2\"><title>" +
                                    sampleName(sample) + " late</title></line>\n");
        }
        if (!sample.blockChange.empty()) {
            std::string what = sampleName(sample) +
                               ": the IR configuration block changed since the sample before: " +
                               sample.blockChange;
            svg += "<g><title>" + xmlEscaped(what) + "</title>\n" +
                   verticalLine(x, kTop - 14, bottom,
                                "stroke=\"#2ca02c\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n") +
                   "<text x=\"" + number(x + 3) + "\" y=\"" + number(kTop - 6) +
                   "\" fill=\"#2ca02c\" font-size=\"11\">apply</text>\n</g>\n";
        }
    }

    double top = kTop;
    for (const Kind& kind : kKinds) {
        Range shared = rangeOf(samples, kind.first, kind.count);
        svg += "<text x=\"10\" y=\"" + number(top + 14) + "\" fill=\"#444\" font-style=\"italic\">" +
               std::string(kind.name) +
               (scale == ChartScale::Shared && kind.count > 1 ? ", on one scale" : "") + "</text>\n";
        top += kHeading;
        for (size_t r = kind.first; r < kind.first + kind.count; ++r) {
            // The step down is made at the start of a strip, not at its end, so the `continue` for
            // a strip without readings cannot upset the layout. The last strip of a kind is
            // stepped over after the loop.
            if (r > kind.first) top += kStrip + kGap;
            Range own = rangeOf(samples, r, 1);
            Range range = scale == ChartScale::Shared ? shared : own;
            std::string name = readingName(r);
            svg += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(top) + "\" width=\"" +
                   number(kPlotWidth) + "\" height=\"" + number(kStrip) +
                   "\" fill=\"none\" stroke=\"#999\"/>\n";
            svg += "<text x=\"10\" y=\"" + number(top + kStrip / 2 + 4) +
                   "\" font-weight=\"bold\">" + name + "</text>\n";
            // Past this test `range` holds real values in both modes, since a shared range
            // includes the reading's own.
            if (own.empty()) {
                svg += "<text x=\"" + number(kLeft + 8) + "\" y=\"" +
                       number(top + kStrip / 2 + 4) + "\" fill=\"#888\">no reading</text>\n";
                continue;
            }
            // A flat scale's one value stands beside its line, midway.
            double highY = range.low < range.high ? top + 10 : top + kStrip / 2 + 4;
            svg += "<text x=\"" + number(kLeft - 6) + "\" y=\"" + number(highY) +
                   "\" text-anchor=\"end\" font-size=\"11\" fill=\"#444\">" +
                   std::to_string(range.high) + "</text>\n";
            if (range.low < range.high) {
                svg += "<text x=\"" + number(kLeft - 6) + "\" y=\"" + number(top + kStrip) +
                       "\" text-anchor=\"end\" font-size=\"11\" fill=\"#444\">" +
                       std::to_string(range.low) + "</text>\n";
            }
            // A flat range would divide by 0, so the span becomes 1 and yOf puts the line at half
            // height.
            double span = range.high > range.low ? static_cast<double>(range.high - range.low) : 1;
            auto yOf = [&](int32_t value) {
                double fraction =
                    range.high > range.low ? static_cast<double>(value - range.low) / span : 0.5;
                // SVG's y grows downwards, so the fraction is subtracted, with 3 units kept free
                // at each edge. On a scale of 100 to 300, the value 150 has fraction 0.25 and lies
                // at top + 43 - 10 = top + 33.
                return top + kStrip - 3 - fraction * (kStrip - 6);
            };
            // A failed sample breaks the line.
            std::string points;
            // Draws the points gathered so far as one line and starts afresh. Failures in a row
            // find nothing gathered and add no empty line.
            auto flush = [&] {
                if (!points.empty()) {
                    svg += "<polyline fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\" points=\"" +
                           points + "\"><title>" + name + "</title></polyline>\n";
                }
                points.clear();
            };
            for (const WatchSample& sample : samples) {
                if (!sample.readings.failure.empty()) {
                    flush();
                    continue;
                }
                points += (points.empty() ? "" : " ") + number(xOf(sample.startedNs)) + "," +
                          number(yOf(sample.readings.values[r]));
            }
            // The last run of samples has no failure after it to end it, so it is drawn here.
            flush();
        }
        top += kStrip + kGap;
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace ambrix_ir
