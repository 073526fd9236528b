// Driver request codes, composed like the drivers compose them and pinned to
// the values the drivers accept. The size field is part of the code only: it
// is not the length of the buffer a request carries.
#pragma once

#include <linux/ioctl.h>
#include <stdint.h>

namespace hub_request {

constexpr uint32_t kType = 'M';

// The same on every node.
constexpr uint32_t kGetVersion = _IOR(kType, 0x16, uint8_t);
constexpr uint32_t kRegWrite = _IOR(kType, 0x2e, uint8_t);

// /dev/stm401 declares its codes with a 4-byte size, /dev/kovish with 1.
constexpr uint32_t kRegReadStm401 = _IOR(kType, 0x2f, uint32_t);
constexpr uint32_t kRegReadKovish = _IOR(kType, 0x2f, uint8_t);
constexpr uint32_t kIrConfigGetStm401 = _IOWR(kType, 0x31, uint32_t);
constexpr uint32_t kIrConfigGetKovish = _IOWR(kType, 0x31, uint8_t);
constexpr uint32_t kIrConfigSetStm401 = _IOW(kType, 0x32, uint32_t);
constexpr uint32_t kIrConfigSetKovish = _IOW(kType, 0x32, uint8_t);

static_assert(kGetVersion == 0x80014d16u, "HUB_IOCTL_GET_VERSION");
static_assert(kRegWrite == 0x80014d2eu, "HUB_IOCTL_REG_WRITE");
static_assert(kRegReadStm401 == 0x80044d2fu, "HUB_IOCTL_REG_READ on /dev/stm401");
static_assert(kRegReadKovish == 0x80014d2fu, "HUB_IOCTL_REG_READ on /dev/kovish");
static_assert(kIrConfigGetStm401 == 0xc0044d31u, "HUB_IOCTL_IR_CONFIG_GET on /dev/stm401");
static_assert(kIrConfigGetKovish == 0xc0014d31u, "HUB_IOCTL_IR_CONFIG_GET on /dev/kovish");
static_assert(kIrConfigSetStm401 == 0x40044d32u, "HUB_IOCTL_IR_CONFIG_SET on /dev/stm401");
static_assert(kIrConfigSetKovish == 0x40014d32u, "HUB_IOCTL_IR_CONFIG_SET on /dev/kovish");

// Codes of the requests that go to the detected hub, by HubKind.
struct DetectedHubRequests {
    uint32_t regRead;
    uint32_t irConfigGet;
    uint32_t irConfigSet;
};

constexpr DetectedHubRequests forHubKind(int hubKind) {
    return hubKind == 1
        ? DetectedHubRequests{kRegReadStm401, kIrConfigGetStm401, kIrConfigSetStm401}
        : DetectedHubRequests{kRegReadKovish, kIrConfigGetKovish, kIrConfigSetKovish};
}

}  // namespace hub_request
