// The readings' ring: the newest kept, in order, and those after a time.
#include <gtest/gtest.h>

#include <vector>

#include "serve/readings_ring.h"

namespace ambrix_ir::serve {
namespace {

std::vector<double> times(const std::vector<ReadingsSample>& samples) {
    std::vector<double> t;
    for (const ReadingsSample& sample : samples) t.push_back(sample.tMs);
    return t;
}

TEST(ReadingsRing, KeepsTheNewestAndGivesThoseAfterATime) {
    ReadingsRing ring;
    for (size_t i = 0; i < kReadingsRingSize + 3; ++i) ring.add({1000.0 * double(i), {}});
    std::vector<ReadingsSample> kept = ring.after(-1);
    ASSERT_EQ(kept.size(), kReadingsRingSize);
    EXPECT_EQ(kept.front().tMs, 3000.0);
    const double last = 1000.0 * double(kReadingsRingSize + 2);
    // Strictly after: the sample at the time given is the caller's already.
    EXPECT_EQ(times(ring.after(last - 1000.0)), (std::vector<double>{last}));
    EXPECT_EQ(times(ring.after(last - 1500.0)), (std::vector<double>{last - 1000.0, last}));
    EXPECT_TRUE(ring.after(last).empty());
}

}  // namespace
}  // namespace ambrix_ir::serve
