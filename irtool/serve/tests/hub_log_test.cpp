// The bus log: what the exchange funnel tells it, numbered and bounded.
#include <gtest/gtest.h>

#include <thread>

#include "serve/hub_log.h"
#include "core/hub/exchange.h"
#include "core/hub/hub_nodes.h"

namespace ambrix_ir::serve {
namespace {

// Numbers start at 1, so adding 5 more than fit drops 1 to 5 and leaves 6 as the oldest. after(n)
// excludes n itself: asked for those after size + 3, it gives the last two.
TEST(HubLog, KeepsTheNewestNumberedInOrder) {
    HubLog log;
    for (size_t i = 0; i < kHubLogSize + 5; ++i) log.add(kKovishNode, 0, 255, 0, 0);
    std::vector<HubLogEntry> kept = log.after(0);
    ASSERT_EQ(kept.size(), kHubLogSize);
    EXPECT_EQ(kept.front().n, 6u);
    EXPECT_EQ(kept.back().n, kHubLogSize + 5);
    EXPECT_EQ(log.after(kHubLogSize + 3).size(), 2u);
    EXPECT_TRUE(log.after(kHubLogSize + 5).empty());
}

TEST(HubLog, HearsTheFunnelWhileItLives) {
    const char node[] = "/nonexistent/kovish";
    {
        HubLog log;
        uint8_t block[255] = {};
        HubExchange exchange = hubExchange(node, 0, block);
        // The log is not passed in: it hears of the exchange just by being alive. The path does
        // not exist, so the open fails with ENOENT and the test needs no hub.
        ASSERT_FALSE(exchange.opened);
        std::vector<HubLogEntry> entries = log.after(0);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].node, node);
        EXPECT_EQ(entries[0].request, "request");  // no node of the hub's
        EXPECT_EQ(entries[0].result, -1);
        EXPECT_EQ(entries[0].error, ENOENT);
        // One log at a time: a second is refused while the first lives.
        EXPECT_THROW(HubLog second, std::logic_error);
    }
    // Gone: the funnel tells no one, and a new log starts empty.
    uint8_t block[255] = {};
    hubExchange(node, 0, block);
    HubLog fresh;
    EXPECT_TRUE(fresh.after(0).empty());
}

TEST(HubLog, MarksThePollsOfTheirThreadOnly) {
    HubLog log;
    log.add(kKovishNode, 0, 255, 0, 0);
    {
        HubLog::PollScope polling;
        log.add(kKovishNode, 0, 255, 0, 0);
        // Added from another thread while the scope is open, this entry must stay unmarked. The
        // join fixes its place as third in the log.
        std::thread([&log] { log.add(kKovishNode, 0, 255, 0, 0); }).join();
    }
    log.add(kKovishNode, 0, 255, 0, 0);
    std::vector<bool> polls;
    for (const HubLogEntry& entry : log.after(0)) polls.push_back(entry.poll);
    EXPECT_EQ(polls, (std::vector<bool>{false, true, false, false}));
}

}  // namespace
}  // namespace ambrix_ir::serve
