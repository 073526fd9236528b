// watch --svg: a strip chart of every reading over time, one strip each on
// one time axis, grouped by kind of reading, with the samples that failed,
// came late or saw the block change (an apply) marked.
#pragma once

#include <stdint.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "files/readings.h"

namespace ambrix_ir {

// Shared: one value scale per kind of reading (the LED analytics, the
// state, the state's times), so that a strip's wiggle and another's jump
// keep their sizes; Strip: each reading from its own minimum to its maximum.
enum class ChartScale { Shared, Strip };

// What the picture says it shows: the hub, its firmware when it answered,
// and when the watch started.
struct ChartSource {
    std::string hub;  // "/dev/kovish (kovish)"
    std::optional<int> firmware;
    time_t started;
};

std::string stripChart(const std::vector<WatchSample>& samples, int64_t intervalNs,
                       const ChartSource& source, ChartScale scale);

}  // namespace ambrix_ir
