#include "show/watch_chart.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "durations.h"
#include "show/xml_text.h"

namespace ambrix_ir {

namespace {

constexpr double kWidth = 1000, kLeft = 250, kRight = 30, kTop = 60, kStrip = 46, kGap = 12;
constexpr double kPlotWidth = kWidth - kLeft - kRight;

std::string number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most ten ticks.
double tickStep(double span) {
    double step = pow(10, floor(log10(std::max(span, 1e-3))));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (step * factor) <= 10) return step * factor;
    }
    return step * 10;
}

}  // namespace

std::string stripChart(const std::vector<WatchSample>& samples, int64_t intervalNs) {
    double seconds = 0;
    size_t late = 0, failed = 0;
    for (const WatchSample& sample : samples) {
        seconds = std::max(seconds, static_cast<double>(sample.startedNs) * 1e-9);
        if (sample.late) ++late;
        if (!sample.readings.failure.empty()) ++failed;
    }
    seconds = std::max(seconds, static_cast<double>(intervalNs) * 1e-9);
    double bottom = kTop + static_cast<double>(kReadingCount) * (kStrip + kGap);
    double height = bottom + 50;
    auto xOf = [&](int64_t ns) { return kLeft + static_cast<double>(ns) * 1e-9 / seconds * kPlotWidth; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) +
                      "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(kWidth) + " " +
                      number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"10\" y=\"24\" font-size=\"16\" font-weight=\"bold\">LED analytics and state "
           "information</text>\n";
    svg += "<text x=\"10\" y=\"44\" fill=\"#444\">" + std::to_string(samples.size()) +
           " samples every " + formatDuration(intervalNs) + " over " + number(seconds) + " s; " +
           std::to_string(late) + " late (orange), " + std::to_string(failed) +
           " failed (red); each strip scaled from its own minimum to its maximum</text>\n";

    // Time axis and its grid through every strip.
    double step = tickStep(seconds);
    // Counted, not summed: adding up the step drifts, and could drop the last tick.
    int ticks = static_cast<int>(floor(seconds / step + 1e-6));
    for (int tick = 0; tick <= ticks; ++tick) {
        double t = tick * step;
        double x = kLeft + t / seconds * kPlotWidth;
        svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(kTop - 4) + "\" x2=\"" + number(x) +
               "\" y2=\"" + number(bottom) + "\" stroke=\"#e4e4e4\"/>\n";
        char label[32];
        if (step < 1) snprintf(label, sizeof label, "%.1f s", t);
        else snprintf(label, sizeof label, "%.0f s", t);
        svg += "<text x=\"" + number(x) + "\" y=\"" + number(bottom + 18) +
               "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(bottom) + "\" x2=\"" +
           number(kLeft + kPlotWidth) + "\" y2=\"" + number(bottom) + "\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + number(kLeft + kPlotWidth / 2) + "\" y=\"" + number(bottom + 38) +
           "\" text-anchor=\"middle\">time since the first sample</text>\n";
    for (const WatchSample& sample : samples) {
        if (!sample.readings.failure.empty()) {
            svg += "<line x1=\"" + number(xOf(sample.startedNs)) + "\" y1=\"" + number(kTop - 4) +
                   "\" x2=\"" + number(xOf(sample.startedNs)) + "\" y2=\"" + number(bottom) +
                   "\" stroke=\"#d62728\" stroke-opacity=\"0.6\"><title>" +
                   xmlEscaped(sample.readings.failure) + "</title></line>\n";
        } else if (sample.late) {
            svg += "<line x1=\"" + number(xOf(sample.startedNs)) + "\" y1=\"" + number(bottom - 6) +
                   "\" x2=\"" + number(xOf(sample.startedNs)) + "\" y2=\"" + number(bottom + 4) +
                   "\" stroke=\"#ff7f0e\" stroke-width=\"2\"/>\n";
        }
    }

    for (size_t r = 0; r < kReadingCount; ++r) {
        double top = kTop + static_cast<double>(r) * (kStrip + kGap);
        int64_t low = INT64_MAX, high = INT64_MIN;
        for (const WatchSample& sample : samples) {
            if (!sample.readings.failure.empty()) continue;
            low = std::min<int64_t>(low, sample.readings.values[r]);
            high = std::max<int64_t>(high, sample.readings.values[r]);
        }
        std::string name = readingName(r);
        svg += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(top) + "\" width=\"" +
               number(kPlotWidth) + "\" height=\"" + number(kStrip) +
               "\" fill=\"none\" stroke=\"#999\"/>\n";
        svg += "<text x=\"10\" y=\"" + number(top + kStrip / 2 + 4) + "\" font-weight=\"bold\">" +
               name + "</text>\n";
        if (low > high) {
            svg += "<text x=\"" + number(kLeft + 8) + "\" y=\"" + number(top + kStrip / 2 + 4) +
                   "\" fill=\"#888\">no reading</text>\n";
            continue;
        }
        svg += "<text x=\"" + number(kLeft - 6) + "\" y=\"" + number(top + 10) +
               "\" text-anchor=\"end\" font-size=\"11\" fill=\"#444\">" + std::to_string(high) +
               "</text>\n";
        if (low < high) {
            svg += "<text x=\"" + number(kLeft - 6) + "\" y=\"" + number(top + kStrip) +
                   "\" text-anchor=\"end\" font-size=\"11\" fill=\"#444\">" +
                   std::to_string(low) + "</text>\n";
        }
        double span = high > low ? static_cast<double>(high - low) : 1;
        auto yOf = [&](int32_t value) {
            double fraction = high > low ? static_cast<double>(value - low) / span : 0.5;
            return top + kStrip - 3 - fraction * (kStrip - 6);
        };
        // A failed sample breaks the line.
        std::string points;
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
        flush();
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace ambrix_ir
