/*
 * Checks a tuning file's values against the width of their fields, and writes the file into a
 * config block. misfits only reports; placeTuning does not call it, so a caller that wants the
 * warning must ask for it. placeTuning edits the block in place, header and loose bytes first and
 * the tuning values last in one call, so the block's earlier contents remain wherever the file
 * says nothing.
 */
#include "files/placement.h"

#include "errors.h"
#include "names.h"
#include "numbers.h"

namespace ambrix_ir {

std::vector<std::string> misfits(const TuningFile& file) {
    std::vector<std::string> messages;
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        if (!file.values[i]) continue;
        int64_t value = *file.values[i];
        size_t width = valueWidth(i);
        // The largest unsigned value of the field: 255 for one byte, 65535 for two.
        int64_t high = (int64_t{1} << (8 * width)) - 1;
        if (value >= 0 && value <= high) continue;
        // The mask keeps the low bytes: on one byte, 300 (0x12c) becomes 0x2c (44) and -1 becomes
        // 0xff (255).
        uint64_t received = static_cast<uint32_t>(value) & static_cast<uint64_t>(high);
        messages.push_back(memberName(i) + ": " + std::to_string(value) + " does not fit " +
                           std::to_string(width) + (width == 1 ? " byte" : " bytes") + " (0 to " +
                           std::to_string(high) + "); the hub would receive " +
                           hex(received, width) + " (" + std::to_string(received) + ")");
    }
    return messages;
}

void placeTuning(const TuningFile& file, TuningLayout layout, bool withBlockBytes,
                 stm401_ir_config& config) {
    uint8_t* block = blockBytes(&config);
    if (withBlockBytes) {
        for (size_t h = 0; h < std::size(kHeaderFields); ++h) {
            if (!file.header[h]) continue;
            for (size_t b = 0; b < kHeaderFields[h].width; ++b) {
                // Low byte first: 0x0102 in a two-byte field is stored as 02 01.
                block[kHeaderFields[h].offset + b] = static_cast<uint8_t>(*file.header[h] >> (8 * b));
            }
        }
        const ByteMap& map = layoutByteMap(layout);
        for (size_t b = 0; b < kIrConfigSize; ++b) {
            if (!file.bytes[b]) continue;
            // By this point the header and any lower-numbered entries are already written, so
            // after this throw the block is partly changed.
            if (map.role[b] == ByteRole::Member) {
                throw badInput("bytes." + std::to_string(b) + ": byte " + std::to_string(b) +
                               " belongs to " + memberName(map.value[b]) + " in the " +
                               layoutName(layout) + " layout; give the member instead");
            }
            block[b] = *file.bytes[b];
        }
    }
    // Every value goes through the library's placement; a member left out
    // is given the value its bytes already hold, so they stay as they are.
    const TuningOffsets& offsets = layoutOffsets(layout);
    int32_t values[kTuningValueCount];
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        values[i] = file.values[i] ? *file.values[i]
                                   : static_cast<int32_t>(littleEndianValue(
                                         block + offsets.offset[i], valueWidth(i)));
    }
    placeTuningValues(&config, values, layout);
}

}  // namespace ambrix_ir
