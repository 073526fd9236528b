/*
 * Exchanges the whole block with the detected hub and handles its little-endian flag words byte by
 * byte.
 */
#include "core/irconfig/ir_block.h"

#include <string.h>

#include "core/hub/exchange.h"
#include "core/hub/request_codes.h"

uint32_t littleEndianValue(const uint8_t* bytes, size_t width) {
    uint32_t value = 0;
    // Runs from the top byte down, so bytes 01 02 with width 2 give 0x0201.
    for (size_t i = width; i > 0; --i) {
        value = value << 8 | bytes[i - 1];
    }
    return value;
}

void setFlagBit0(uint8_t (&word)[4], bool on) {
    // Little-endian order puts bit 0 in the first byte, so 0x06 becomes 0x07 when set.
    word[0] = static_cast<uint8_t>(on ? (word[0] | 1u) : (word[0] & ~1u));
}

void prepareBlockRead(stm401_ir_config* config) {
    memset(config, 0, sizeof(*config));
    config->byte0 = 0xFF;
}

int readBlock(HubKind hubKind, stm401_ir_config* config) {
    prepareBlockRead(config);
    return deviceRequest(detectedHubNode(hubKind), hub_request::forHubKind(hubKind).irConfigGet,
                         config);
}

int writeBlock(HubKind hubKind, stm401_ir_config* config) {
    return deviceRequest(detectedHubNode(hubKind), hub_request::forHubKind(hubKind).irConfigSet,
                         config);
}
