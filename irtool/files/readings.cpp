#include "files/readings.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "core/hub/exchange.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"
#include "files/hub_messages.h"

namespace ambrix_ir {

namespace {

// What failed of one register read, the call and the register named:
// "/dev/kovish: open failed reading HUB_REG_LED_ANALYTICS (0x50): No such
// file or directory".
std::string readFailure(HubKind hubKind, const RegisterRow& row, const HubExchange& exchange) {
    HubNode node = detectedHub(hubKind);
    std::string call = exchange.opened
        ? "ioctl " + requestName(node, hub_request::forHubKind(hubKind).regRead)
        : std::string("open");
    char reg[8];
    snprintf(reg, sizeof reg, "0x%02x", row.reg);
    std::string why = exchange.opened && exchange.result != -1
        ? "returned " + std::to_string(exchange.result) + ", not 0"
        : strerror(deviceCallError(exchange));
    return std::string(nodePath(node)) + ": " + call + " failed reading " + row.name + " (" + reg +
           "): " + why + noHubHint(hubKind);
}

// One register read as nativeGetLedAnalytics makes it: a zeroed frame of
// the register's length, the detected hub's read code, the reply from byte
// 0. The failure, or "".
std::string readRegister(HubKind hubKind, const RegisterRow& row, uint8_t* frame) {
    buildReadFrame(frame, row.reg, row.lengthByte);
    HubExchange exchange = hubExchange(detectedHubNode(hubKind),
                                       hub_request::forHubKind(hubKind).regRead, frame);
    return deviceCallError(exchange) == 0 ? "" : readFailure(hubKind, row, exchange);
}

}  // namespace

const char* readingName(size_t reading) {
    return reading < kLedAnalyticsFieldCount
               ? kLedAnalyticsFields[reading].name
               : kStateInformationFields[reading - kLedAnalyticsFieldCount].name;
}

int findReading(std::string_view name) {
    for (size_t r = 0; r < kReadingCount; ++r) {
        if (name == readingName(r)) return static_cast<int>(r);
    }
    return -1;
}

std::vector<std::string> readingNames() {
    std::vector<std::string> names;
    for (size_t r = 0; r < kReadingCount; ++r) names.emplace_back(readingName(r));
    return names;
}

namespace {

uint8_t readingWidth(size_t reading) {
    return reading < kLedAnalyticsFieldCount
               ? kLedAnalyticsFields[reading].width
               : kStateInformationFields[reading - kLedAnalyticsFieldCount].width;
}

}  // namespace

int64_t lowestReading(size_t reading) { return readingWidth(reading) == 4 ? INT32_MIN : 0; }

int64_t highestReading(size_t reading) {
    uint8_t width = readingWidth(reading);
    return width == 4 ? INT32_MAX : (int64_t{1} << (8 * width)) - 1;
}

Readings readDiagnostics(HubKind hubKind) {
    Readings readings;
    uint8_t frame[longestFrame(FrameDirection::Read)];
    readings.failure = readRegister(hubKind, kRegisters[kLedAnalyticsRegister], frame);
    if (!readings.failure.empty()) return readings;
    int32_t analytics[kLedAnalyticsFieldCount];
    decodeLedAnalytics(frame, analytics);
    readings.failure = readRegister(hubKind, kRegisters[kStateInformationRegister], frame);
    if (!readings.failure.empty()) return readings;
    int32_t state[kStateInformationFieldCount];
    decodeStateInformation(frame, state);
    for (size_t i = 0; i < kLedAnalyticsFieldCount; ++i) readings.values[i] = analytics[i];
    for (size_t i = 0; i < kStateInformationFieldCount; ++i) {
        readings.values[kLedAnalyticsFieldCount + i] = state[i];
    }
    return readings;
}

VersionAnswer askVersion(const char* node) {
    uint8_t word[hub_request::kVersionWordSize] = {};
    HubExchange exchange = hubExchange(node, hub_request::kGetVersion, word);
    if (versionAnswered(exchange)) return {exchange.result, 0};
    return {std::nullopt, exchange.error != 0 ? exchange.error : EIO};
}

std::string hubIdentity(HubKind hubKind) {
    const char* node = detectedHubNode(hubKind);
    VersionAnswer answer = askVersion(node);
    if (answer.version) return std::string(node) + ", firmware " + std::to_string(*answer.version);
    return std::string(node) + ", firmware unknown (GET_VERSION failed: " + strerror(answer.error) + ")";
}

std::string readingsLine(const Readings& readings) {
    if (!readings.failure.empty()) return "failed: " + readings.failure;
    std::string line;
    for (size_t i = 0; i < kReadingCount; ++i) {
        line += (i == 0 ? "" : " ") + std::string(readingName(i)) + "=" +
                std::to_string(readings.values[i]);
    }
    return line;
}

}  // namespace ambrix_ir
