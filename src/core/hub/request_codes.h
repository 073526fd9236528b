// Driver request codes, composed like the drivers compose them and pinned to
// the values the drivers accept. The size field is part of the code only: it
// is not the length of the buffer a request carries. No JNI.
#pragma once

#include <linux/ioctl.h>
#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_nodes.h"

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

enum class Request : uint8_t { GetVersion, RegWrite, RegRead, IrConfigGet, IrConfigSet };

// The buffer a request carries. A register frame's length depends on the
// register (hub/register_table.h), so it has none here.
constexpr size_t kVersionWordSize = 4;
constexpr size_t kBlockBufferSize = 255;

// Every code each node accepts; any other code is not the node's.
struct Row {
    Request request;
    const char* name;
    HubNode node;
    uint32_t code;
};

inline constexpr Row kTable[] = {
    {Request::GetVersion, "GET_VERSION", HubNode::Stm401, kGetVersion},
    {Request::GetVersion, "GET_VERSION", HubNode::Kovish, kGetVersion},
    {Request::GetVersion, "GET_VERSION", HubNode::Stml0xx, kGetVersion},
    {Request::RegWrite, "REG_WRITE", HubNode::Kovish, kRegWrite},
    {Request::RegWrite, "REG_WRITE", HubNode::Stml0xx, kRegWrite},
    {Request::RegRead, "REG_READ", HubNode::Stm401, kRegReadStm401},
    {Request::RegRead, "REG_READ", HubNode::Kovish, kRegReadKovish},
    {Request::IrConfigGet, "IR_CONFIG_GET", HubNode::Stm401, kIrConfigGetStm401},
    {Request::IrConfigGet, "IR_CONFIG_GET", HubNode::Kovish, kIrConfigGetKovish},
    {Request::IrConfigSet, "IR_CONFIG_SET", HubNode::Stm401, kIrConfigSetStm401},
    {Request::IrConfigSet, "IR_CONFIG_SET", HubNode::Kovish, kIrConfigSetKovish},
};

// The row of `code` on `node`, or nullptr when the node does not take it.
constexpr const Row* find(HubNode node, uint32_t code) {
    for (const Row& row : kTable) {
        if (row.node == node && row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

// Codes of the requests that go to the detected hub, by HubKind.
struct DetectedHubRequests {
    uint32_t regRead;
    uint32_t irConfigGet;
    uint32_t irConfigSet;
};

constexpr DetectedHubRequests forHubKind(HubKind hubKind) {
    return hubKind == HubKind::Stm401
        ? DetectedHubRequests{kRegReadStm401, kIrConfigGetStm401, kIrConfigSetStm401}
        : DetectedHubRequests{kRegReadKovish, kIrConfigGetKovish, kIrConfigSetKovish};
}

}  // namespace hub_request
