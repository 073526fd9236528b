// The node table: each node's path, short name and hub kind, and the
// lookups by path and by name that take only a whole, exact match.
#include <gtest/gtest.h>

#include <string.h>

#include <iterator>
#include <string>

#include "core/hub/hub_nodes.h"

TEST(HubNodes, EachNodeHasItsPathNameAndKind) {
    struct Case {
        HubNode node;
        const char* path;
        const char* name;
        HubKind kind;
    };
    const Case cases[] = {
        {HubNode::Stm401, "/dev/stm401", "stm401", HubKind::Stm401},
        {HubNode::Kovish, "/dev/kovish", "kovish", HubKind::Kovish},
        {HubNode::Stml0xx, "/dev/stml0xx", "stml0xx", HubKind::Kovish},
    };
    ASSERT_EQ(static_cast<int>(std::size(cases)), kHubNodeCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(nodePath(c.node), c.path);
        EXPECT_STREQ(nodeName(c.node), c.name);
        EXPECT_EQ(hubKindOf(c.node), c.kind);
        HubNode found = HubNode::Stm401;
        EXPECT_TRUE(nodeOfPath(c.path, &found));
        EXPECT_EQ(found, c.node);
        found = HubNode::Stm401;
        EXPECT_TRUE(nodeOfName(c.name, strlen(c.name), &found));
        EXPECT_EQ(found, c.node);
    }
}

TEST(HubNodes, ANameOrPathThatIsNotWholeAndExactIsNoNode) {
    // Names are counted, not terminated: a name is taken by its length
    // even where more of the list follows it.
    struct Case {
        const char* text;
        size_t length;
    };
    const Case names[] = {
        {"kovis", 5}, {"kovishx", 7}, {"KOVISH", 6}, {"stm40", 5}, {"stm401,kovish", 13},
        {"/dev/kovish", 11}, {"", 0}, {"stml0xx", 6},
    };
    for (const Case& c : names) {
        HubNode found = HubNode::Kovish;
        EXPECT_FALSE(nodeOfName(c.text, c.length, &found)) << '"' << std::string(c.text, c.length) << '"';
        EXPECT_EQ(found, HubNode::Kovish) << "left alone";
    }
    HubNode found = HubNode::Stm401;
    EXPECT_TRUE(nodeOfName("kovish,stml0xx", 6, &found));
    EXPECT_EQ(found, HubNode::Kovish);

    for (const char* path : {"/dev/kovis", "/dev/kovishx", "/dev//kovish", "kovish", "/dev/KOVISH", ""}) {
        found = HubNode::Kovish;
        EXPECT_FALSE(nodeOfPath(path, &found)) << path;
        EXPECT_EQ(found, HubNode::Kovish) << "left alone";
    }
    EXPECT_FALSE(nodeOfPath(nullptr, &found));
}
