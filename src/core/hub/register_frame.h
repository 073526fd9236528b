// HubRegisterFrame: bytes 0 and 2 reserved (0), byte 1 the register, byte 3
// the length byte, then for writes the 16-bit values back to back.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kFrameHeaderSize = 4;

// Registers of the hubs behind /dev/stm401 and /dev/kovish.
constexpr uint8_t HUB_REG_LED_ANALYTICS = 0x50;
constexpr uint8_t HUB_REG_STATE_INFORMATION = 0x11;
constexpr uint8_t HUB_REG_LIFT_L4_CONFIG = 0x31;
constexpr uint8_t HUB_REG_CHOP_L4_CONFIG = 0x30;
// Registers of the hub behind /dev/stml0xx.
constexpr uint8_t HUB_REG_QC_CONFIG = 0x4D;
constexpr uint8_t HUB_REG_CHOP_CONFIG = 0x50;

enum class ByteOrder : uint8_t { BigEndian, LittleEndian };

constexpr size_t writeFrameSize(size_t valueCount) { return kFrameHeaderSize + 2 * valueCount; }

// A read frame is exactly as long as its length byte: the reply overwrites it
// from byte 0.
void buildReadFrame(uint8_t* frame, uint8_t reg, uint8_t lengthByte);

// Writes writeFrameSize(count) bytes. The length byte is given, not derived:
// two registers are sent one byte short of their payload.
void buildWriteFrame(uint8_t* frame, uint8_t reg, uint8_t lengthByte, const int16_t* values,
                     size_t count, ByteOrder order);
