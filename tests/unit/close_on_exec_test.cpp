// A node descriptor is the driver opened read-write; a program that another
// thread of the process starts while an exchange holds one must not get it.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/hub/exchange.h"
#include "core/hub/hub_nodes.h"
#include "core/hub/request_codes.h"
#include "simulated_hub.h"

namespace {

// Starts /bin/sh with fork and exec, as a native spawn does, and returns
// what it printed: the numbers among `fds` that it holds open. The node
// descriptors open in this process once fork returned go to `openAtFork`.
std::string descriptorsHeldByAChild(const std::vector<int>& fds, int* openAtFork) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
    std::vector<std::string> args = {"sh", "-c", "for fd; do [ -e /proc/self/fd/$fd ] && echo $fd; done; true", "sh"};
    for (int fd : fds) args.push_back(std::to_string(fd));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execv("/bin/sh", argv.data());
        _exit(127);
    }
    *openAtFork = ambrix_sim_open_descriptors();
    close(out[1]);
    std::string printed;
    char chunk[64];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) printed.append(chunk, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printed += "(the child did not run to its end)";
    }
    return printed;
}

TEST(NodeDescriptors, AProgramStartedDuringAnExchangeHoldsNoNode) {
    using Clock = std::chrono::steady_clock;
    ambrix_sim_reset();
    // A race against the delay: from the request served to the fork returned, a listing, an
    // open, a pipe and the fork itself. On two busy cores that is under 1 ms, under the
    // sanitizers too, and 8 ms under the ARM emulator (10 ms at worst): 2 s is two hundred times
    // that. The child itself may run after the delay: what it holds is what it was forked with.
    ambrix_sim_set_delay(AMBRIX_SIM_KOVISH, hub_request::kGetVersion, 2000);

    HubExchange held{};
    std::thread exchange([&] {
        uint8_t word[4] = {};
        held = hubExchange(kKovishNode, hub_request::kGetVersion, word);
    });
    // Served and now held, with the node open: a thread's start and one request, 20 ms at most
    // under the ARM emulator on two busy cores; 10 s is what a hang is failed at.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (ambrix_sim_log_count() == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ambrix_sim_log_count() == 0) {
        ADD_FAILURE() << "the held request was not served within 10 s";
        exchange.join();
        return;
    }

    ambrix_sim_descriptor listed[4];
    int count = ambrix_sim_list_descriptors(listed, 4);
    std::vector<int> nodeFds;
    for (int i = 0; i < count && i < 4; ++i) {
        EXPECT_EQ(listed[i].node, AMBRIX_SIM_KOVISH);
        EXPECT_EQ(listed[i].flags & O_ACCMODE, O_RDWR) << "the driver is opened read-write";
        nodeFds.push_back(listed[i].fd);
    }
    // Left inheritable on purpose: the child must see it, or it sees nothing.
    int inheritable = open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    std::vector<int> asked = nodeFds;
    asked.push_back(inheritable);

    int open_at_fork = 0;
    std::string held_by_child = descriptorsHeldByAChild(asked, &open_at_fork);
    close(inheritable);
    exchange.join();

    ASSERT_EQ(count, 1) << "one node descriptor while the exchange is held";
    // Opened once and closed once: open after the fork returned, it was open at the fork.
    ASSERT_EQ(open_at_fork, 1) << "the exchange had closed its node when the fork returned; nothing was shown";
    EXPECT_EQ(held_by_child, std::to_string(inheritable) + "\n")
        << "a child holds these of the node descriptors " << ::testing::PrintToString(nodeFds)
        << " and the inheritable " << inheritable;
    EXPECT_TRUE(held.opened);
    EXPECT_EQ(held.result, 33);
    EXPECT_EQ(ambrix_sim_open_descriptors(), 0);
}

}  // namespace
