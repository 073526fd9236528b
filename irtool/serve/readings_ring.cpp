/*
 * Keeps the newest samples under one mutex: add drops the oldest past the bound, after copies out
 * the newer tail.
 */
#include "serve/readings_ring.h"

#include <algorithm>
#include <utility>

namespace ambrix_ir::serve {

void ReadingsRing::add(ReadingsSample sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.push_back(std::move(sample));
    if (samples_.size() > kReadingsRingSize) samples_.pop_front();
}

std::vector<ReadingsSample> ReadingsRing::after(double afterMs) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The binary search needs samples added in rising tMs. With 1000, 2000 and 3000 held,
    // after(2000) gives only 3000.
    auto first = std::upper_bound(samples_.begin(), samples_.end(), afterMs,
                                  [](double t, const ReadingsSample& sample) { return t < sample.tMs; });
    return {first, samples_.end()};
}

}  // namespace ambrix_ir::serve
