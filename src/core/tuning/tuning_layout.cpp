#include "core/tuning/tuning_layout.h"

void placeTuningValues(stm401_ir_config* config, const int32_t (&values)[kTuningValueCount],
                       TuningLayout layout) {
    const TuningOffsets& offsets = layoutOffsets(layout);
    uint8_t* block = blockBytes(config);
    // Two branch-free passes over disjoint bytes: a test of each value's
    // width in one pass follows no pattern the branch predictor can learn.
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        block[offsets.offset[i]] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) & 0xff);
    }
    for (size_t w = 0; w < kWideValueCount; ++w) {
        size_t i = kWideValues.index[w];
        block[offsets.offset[i] + 1] =
            static_cast<uint8_t>((static_cast<uint32_t>(values[i]) >> 8) & 0xff);
    }
}
