// The readings, sampled by the server from its start at a low rate into a
// bounded ring, so that the page's plot has readings around an apply made
// before it was opened, and a view shown late fetches what it missed.
#pragma once

#include <stddef.h>

#include <deque>
#include <mutex>
#include <vector>

#include "files/readings.h"

namespace ambrix_ir::serve {

struct ReadingsSample {
    double tMs;  // since the server's start, as the bus log counts
    Readings readings;
};

// Four hours at one sample a second.
constexpr size_t kReadingsRingSize = size_t{4} * 3600;

class ReadingsRing {
public:
    void add(ReadingsSample sample);
    // The samples taken after `afterMs`, oldest first.
    std::vector<ReadingsSample> after(double afterMs) const;

private:
    mutable std::mutex mutex_;
    std::deque<ReadingsSample> samples_;
};

}  // namespace ambrix_ir::serve
