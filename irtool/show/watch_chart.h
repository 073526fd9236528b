// watch --svg: a strip chart of every reading over time, one strip each
// with its own scale, on one time axis.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "files/readings.h"

namespace ambrix_ir {

std::string stripChart(const std::vector<WatchSample>& samples, int64_t intervalNs);

}  // namespace ambrix_ir
