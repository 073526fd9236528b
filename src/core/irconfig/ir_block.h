// The IR configuration block: 255 bytes, read and written only as a whole.
// No JNI.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_kind.h"

constexpr size_t kIrConfigSize = 255;

// Byte arrays only: the little-endian 32-bit flag words sit at offsets 2 and 6,
// so they are never accessed as words.
struct __attribute__((packed)) stm401_ir_config {
    uint8_t byte0;  // 0xFF in every read request
    uint8_t config_version;
    uint8_t ir_disable_flags[4];
    uint8_t alt_config_flags[4];
    uint8_t tuning_area[245];
};

static_assert(sizeof(stm401_ir_config) == kIrConfigSize, "block size");
static_assert(offsetof(stm401_ir_config, config_version) == 1, "config_version");
static_assert(offsetof(stm401_ir_config, ir_disable_flags) == 2, "ir_disable_flags");
static_assert(offsetof(stm401_ir_config, alt_config_flags) == 6, "alt_config_flags");
static_assert(offsetof(stm401_ir_config, tuning_area) == 10, "tuning area");

// The header as a table, for whoever shows or compares blocks.
struct HeaderField {
    const char* name;
    uint8_t offset;
    uint8_t width;
};
inline constexpr HeaderField kHeaderFields[] = {
    {"byte0", offsetof(stm401_ir_config, byte0), 1},
    {"config_version", offsetof(stm401_ir_config, config_version), 1},
    {"ir_disable_flags", offsetof(stm401_ir_config, ir_disable_flags), 4},
    {"alt_config_flags", offsetof(stm401_ir_config, alt_config_flags), 4},
};
constexpr size_t kHeaderSize = offsetof(stm401_ir_config, tuning_area);

constexpr int kFirstKnownVersion = 6;
constexpr int kLastKnownVersion = 7;
constexpr bool isKnownVersion(int version) {
    return version >= kFirstKnownVersion && version <= kLastKnownVersion;
}

inline uint8_t* blockBytes(stm401_ir_config* config) {
    return reinterpret_cast<uint8_t*>(config);
}
inline const uint8_t* blockBytes(const stm401_ir_config* config) {
    return reinterpret_cast<const uint8_t*>(config);
}

// Little-endian value of `width` (1 to 4) bytes.
uint32_t littleEndianValue(const uint8_t* bytes, size_t width);

// Sets or clears bit 0 of a flag word; its other 31 bits keep their values.
void setFlagBit0(uint8_t (&word)[4], bool on);

// The read request: all zero but byte 0, which is 0xFF.
void prepareBlockRead(stm401_ir_config* config);

// The block exchanges with the hub of `hubKind`: 0, or the error number by
// the device-call rule.
int readBlock(HubKind hubKind, stm401_ir_config* config);
int writeBlock(HubKind hubKind, stm401_ir_config* config);
