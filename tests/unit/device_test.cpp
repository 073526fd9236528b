// The device layer against the simulated hub: the error rule, stale errno,
// detection and descriptors.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/hub/exchange.h"
#include "core/hub/hub_nodes.h"
#include "core/hub/request_codes.h"
#include "simulated_hub.h"

namespace {

class DeviceLayer : public ::testing::Test {
protected:
    void SetUp() override { ambrix_sim_reset(); }
    void TearDown() override { EXPECT_EQ(ambrix_sim_open_descriptors(), 0); }
};

// The hub kind is cached for the life of a process, and the library has no
// way to forget it. So every case that detects runs in a child forked for
// it, and nothing in this process detects outside such a child: each child
// starts from a kind that was never cached, in any order of the cases.
template <typename Body>
void inChildProcess(Body body) {
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ambrix_sim_set_present(AMBRIX_SIM_STM401, 0);
        ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 0);
        EXPECT_EQ(getSensorhubVersion(), 0) << "a hub kind was cached before this child was forked";
        ambrix_sim_reset();
        if (!::testing::Test::HasFailure()) body();
        fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's checks failed, see its output above (status " << status << ")";
}

}  // namespace

TEST(DeviceCallRule, OnlyAnOpenedZeroIsSuccessAndNoFailureReportsZero) {
    struct Case {
        HubExchange exchange;
        int expected;
    };
    const Case cases[] = {
        {{true, 0, 0}, 0},
        {{true, 0, EBUSY}, 0},        // a leftover errno does not spoil success
        {{true, -1, EBUSY}, EBUSY},
        {{true, -1, 0}, EIO},         // failure without a reason
        {{true, 1, 0}, EIO},
        {{true, 7, EBUSY}, EIO},      // not a failure the driver explained
        {{true, -5, 0}, EIO},
        {{false, -1, ENOENT}, ENOENT},
        {{false, -1, 0}, EIO},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deviceCallError(c.exchange), c.expected)
            << "opened " << c.exchange.opened << " result " << c.exchange.result << " errno "
            << c.exchange.error;
    }
}

TEST_F(DeviceLayer, AMissingNodeIsAnOpenFailureWithENOENT) {
    uint8_t word[4] = {};
    HubExchange exchange = hubExchange(kStm401Node, hub_request::kGetVersion, word);
    EXPECT_FALSE(exchange.opened);
    EXPECT_EQ(exchange.error, ENOENT);
    EXPECT_EQ(ambrix_sim_log_count(), 0);
}

TEST_F(DeviceLayer, AStaleErrnoIsNeverReportedForAnOddResult) {
    ambrix_sim_set_result(AMBRIX_SIM_KOVISH, hub_request::kGetVersion, 1);
    uint8_t word[4] = {};
    errno = ENOENT;  // as detection's access test leaves it
    HubExchange exchange = hubExchange(kKovishNode, hub_request::kGetVersion, word);
    EXPECT_TRUE(exchange.opened);
    EXPECT_EQ(exchange.result, 1);
    EXPECT_EQ(exchange.error, 0);
    EXPECT_EQ(deviceCallError(exchange), EIO);
}

TEST_F(DeviceLayer, ARequestFailureCarriesTheDriversErrnoAndClosesTheNode) {
    ambrix_sim_fail_request(AMBRIX_SIM_STML0XX, hub_request::kRegWrite, EBUSY);
    uint8_t frame[16] = {0, 0x50, 0, 11};
    HubExchange exchange = hubExchange(kStml0xxNode, hub_request::kRegWrite, frame);
    EXPECT_EQ(exchange.result, -1);
    EXPECT_EQ(exchange.error, EBUSY);
    ambrix_sim_exchange logged;
    ASSERT_EQ(ambrix_sim_log_copy(&logged, 1), 1);
    ASSERT_EQ(ambrix_sim_log_count(), 1);
    EXPECT_EQ(logged.node, AMBRIX_SIM_STML0XX);
    EXPECT_EQ(logged.request, 0x80014d2eu);
}

TEST_F(DeviceLayer, NoNodeMeansKindZeroTestedAfreshOnEveryCall) {
    inChildProcess([] {
        ambrix_sim_set_present(AMBRIX_SIM_STM401, 0);
        ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 0);
        EXPECT_EQ(getSensorhubVersion(), 0);
        EXPECT_EQ(getSensorhubVersion(), 0);
        EXPECT_EQ(ambrix_sim_access_count(AMBRIX_SIM_STM401), 2);
        EXPECT_EQ(ambrix_sim_access_count(AMBRIX_SIM_KOVISH), 2);
        EXPECT_EQ(ambrix_sim_access_count(AMBRIX_SIM_STML0XX), 0);
    });
}

TEST_F(DeviceLayer, KovishAloneIsKindTwoForTheLifeOfTheProcess) {
    inChildProcess([] {
        ambrix_sim_set_present(AMBRIX_SIM_STM401, 0);
        ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 1);
        EXPECT_EQ(getSensorhubVersion(), 2);
        ambrix_sim_set_present(AMBRIX_SIM_STM401, 1);
        EXPECT_EQ(getSensorhubVersion(), 2);
        EXPECT_EQ(ambrix_sim_access_count(AMBRIX_SIM_STM401), 1);  // cached: tested once
    });
}

TEST_F(DeviceLayer, Stm401WinsOverKovish) {
    inChildProcess([] {
        ambrix_sim_set_present(AMBRIX_SIM_STM401, 1);
        ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 1);
        EXPECT_EQ(getSensorhubVersion(), 1);
        EXPECT_EQ(ambrix_sim_access_count(AMBRIX_SIM_KOVISH), 0);
    });
}
