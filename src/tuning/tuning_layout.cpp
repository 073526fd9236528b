/*
 * Stores each value low byte first at its layout's offset, one byte at a time, so host byte order
 * and field alignment don't matter.
 */
#include "tuning/tuning_layout.h"

void placeTuningValues(stm401_ir_config* config, const int32_t (&values)[kTuningValueCount],
                       TuningLayout layout) {
    const TuningOffsets& offsets = layoutOffsets(layout);
    uint8_t* block = blockBytes(config);
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        // -2 becomes 0xfffffffe: fe ff in a two-byte field, fe alone otherwise.
        uint32_t pattern = static_cast<uint32_t>(values[i]);
        uint8_t* field = block + offsets.offset[i];
        field[0] = static_cast<uint8_t>(pattern & 0xff);
        if (valueWidth(i) == 2) {
            field[1] = static_cast<uint8_t>((pattern >> 8) & 0xff);
        }
    }
}
