/*
 * Lays out register frames in the caller's buffer, zeroing it before the header is set so that the
 * reserved bytes stay 0.
 */
#include "core/hub/register_frame.h"

#include <string.h>

namespace {
void setHeader(uint8_t* frame, uint8_t reg, uint8_t lengthByte) {
    frame[1] = reg;
    frame[3] = lengthByte;
}
}  // namespace

void buildReadFrame(uint8_t* frame, uint8_t reg, uint8_t lengthByte) {
    // The header reaches byte 3, so the buffer needs 4 bytes even for a smaller lengthByte.
    memset(frame, 0, lengthByte);
    setHeader(frame, reg, lengthByte);
}

void buildWriteFrame(uint8_t* frame, uint8_t reg, uint8_t lengthByte, const int16_t* values,
                     size_t count, ByteOrder order) {
    memset(frame, 0, writeFrameSize(count));
    setHeader(frame, reg, lengthByte);
    for (size_t i = 0; i < count; ++i) {
        // Keeps the bit pattern of negatives: -2 is 0xFFFE, sent as FF FE big-endian or FE FF
        // little-endian.
        uint16_t pattern = static_cast<uint16_t>(values[i]);
        uint8_t high = static_cast<uint8_t>(pattern >> 8);
        uint8_t low = static_cast<uint8_t>(pattern & 0xff);
        uint8_t* slot = frame + kFrameHeaderSize + 2 * i;
        slot[0] = order == ByteOrder::BigEndian ? high : low;
        slot[1] = order == ByteOrder::BigEndian ? low : high;
    }
}
