// Which request codes go to the detected hub, by HubKind.
#include <gtest/gtest.h>

#include "core/hub/hub_nodes.h"
#include "core/hub/register_table.h"
#include "core/hub/request_buffer.h"
#include "core/hub/request_codes.h"

// The two families differ in the size field of the code: 0x80044d2f carries 4 where 0x80014d2f
// carries 1. None must give the same node and codes as Kovish, so a hub that was not detected is
// addressed as kovish.
TEST(RequestCodes, AStm401HubUsesTheStm401CodesAndEveryOtherKindTheKovishCodes) {
    struct Case {
        HubKind hubKind;
        const char* node;
        uint32_t regRead, irConfigGet, irConfigSet;
    };
    const Case cases[] = {
        {HubKind::None, "/dev/kovish", 0x80014d2fu, 0xc0014d31u, 0x40014d32u},
        {HubKind::Stm401, "/dev/stm401", 0x80044d2fu, 0xc0044d31u, 0x40044d32u},
        {HubKind::Kovish, "/dev/kovish", 0x80014d2fu, 0xc0014d31u, 0x40014d32u},
    };
    for (const Case& c : cases) {
        hub_request::DetectedHubRequests codes = hub_request::forHubKind(c.hubKind);
        EXPECT_STREQ(detectedHubNode(c.hubKind), c.node) << "kind " << static_cast<int>(c.hubKind);
        EXPECT_EQ(codes.regRead, c.regRead) << "kind " << static_cast<int>(c.hubKind);
        EXPECT_EQ(codes.irConfigGet, c.irConfigGet) << "kind " << static_cast<int>(c.hubKind);
        EXPECT_EQ(codes.irConfigSet, c.irConfigSet) << "kind " << static_cast<int>(c.hubKind);
    }
}

// The block's codes carry size 1 or 4 for a 255-byte buffer; frames are
// sized by their register and length byte.
TEST(RequestBuffers, ComeFromTheTablesNotTheCode) {
    uint8_t buffer[255] = {};
    EXPECT_EQ(255u, requestBufferLength(HubNode::Kovish, hub_request::kIrConfigGetKovish, buffer));
    EXPECT_EQ(255u, requestBufferLength(HubNode::Stm401, hub_request::kIrConfigSetStm401, buffer));
    EXPECT_EQ(4u, requestBufferLength(HubNode::Stml0xx, hub_request::kGetVersion, buffer));
    // Byte 1 is the register and byte 3 the length byte. Register 0x31 with 25 is sized 30, not 4
    // + 25 = 29, because its length byte is one short of the payload.
    buffer[1] = 0x31;
    buffer[3] = 25;
    EXPECT_EQ(30u, requestBufferLength(HubNode::Kovish, hub_request::kRegWrite, buffer));
    EXPECT_EQ(4u, requestBufferLength(HubNode::Stml0xx, hub_request::kRegWrite, buffer)) << "not a register of stml0xx";
    buffer[1] = 0x50;
    buffer[3] = 24;
    // A read frame is as long as its length byte, here 24, with no header added, since the reply
    // overwrites the frame from byte zero.
    EXPECT_EQ(24u, requestBufferLength(HubNode::Stm401, hub_request::kRegReadStm401, buffer));
    EXPECT_EQ(0u, requestBufferLength(HubNode::Stml0xx, hub_request::kIrConfigGetKovish, buffer)) << "not its code";
    // A null buffer gives 0 even for a code the node takes.
    EXPECT_EQ(0u, requestBufferLength(HubNode::Kovish, hub_request::kGetVersion, nullptr));
}

// The simulated drivers serve a frame by the register it was sized by.
TEST(RequestBuffers, AFrameBringsItsRegister) {
    uint8_t frame[kFrameHeaderSize + 26] = {0, 0x31, 0, 25};
    const hub_request::Row* write = hub_request::find(HubNode::Kovish, hub_request::kRegWrite);
    ASSERT_NE(nullptr, write);
    RequestBuffer lift = requestBuffer(HubNode::Kovish, *write, frame);
    EXPECT_EQ(&kRegisters[kLiftL4Register], lift.reg);
    EXPECT_EQ(30u, lift.length);
    // One more than the 25 accepted above: the pair of register and length must match, and what
    // does not match is sized as the bare header.
    frame[3] = 26;
    RequestBuffer unknown = requestBuffer(HubNode::Kovish, *write, frame);
    EXPECT_EQ(nullptr, unknown.reg) << "a length byte the register does not take";
    EXPECT_EQ(kFrameHeaderSize, unknown.length);
    const hub_request::Row* get = hub_request::find(HubNode::Stm401, hub_request::kIrConfigGetStm401);
    ASSERT_NE(nullptr, get);
    // The block request is not a frame, so it has no register whatever byte 1 holds.
    EXPECT_EQ(nullptr, requestBuffer(HubNode::Stm401, *get, frame).reg);
}
