// Which request codes go to the detected hub, by HubKind.
#include <gtest/gtest.h>

#include "core/hub/nodes.h"
#include "core/hub/request_codes.h"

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
