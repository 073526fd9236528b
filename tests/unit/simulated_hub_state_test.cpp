// The simulated hub under AMBRIX_SIM_STATE while another process saves the
// file: requests on a descriptor opened before, the controls and a reset all
// take the file as it is now; a bad save is said once and changes nothing; a
// removed file is made again by the next save. One process runs every case,
// in order, with AMBRIX_SIM_STATE set by the test's environment.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simulated_hub.h"

namespace {

constexpr uint32_t kGetVersion = 0x80014d16;
constexpr int kAnalytics = 0x50;
const char kTaken[] = "; the simulated hub takes its state";
const char kKept[] = "; the simulated hub keeps the state it had";

const char* statePath() {
    const char* path = getenv("AMBRIX_SIM_STATE");
    return path != nullptr ? path : "";
}

// A whole state file: every node present, kovish at `firmware`, and the
// analytics register of kovish led by `first`.
std::string stateText(int firmware, int first) {
    std::ostringstream text;
    text << "ambrix-sim-state 1\n";
    for (const char* node : {"stm401", "kovish", "stml0xx"}) {
        text << "node " << node << " present firmware " << (strcmp(node, "kovish") == 0 ? firmware : 21) << "\n";
        text << "block " << node;
        for (int i = 0; i < AMBRIX_SIM_BLOCK_SIZE; ++i) text << (i == 1 ? " 07" : " 00");
        text << "\n";
    }
    char line[64];
    snprintf(line, sizeof line, "register kovish 0x50 %02x 01\n", first);
    return text.str() + line;
}

// Saved as another process saves it: written beside the file, renamed over it.
void saveAsAnotherProcess(const std::string& text) {
    std::string beside = std::string(statePath()) + ".other";
    std::ofstream(beside, std::ios::binary) << text;
    ASSERT_EQ(rename(beside.c_str(), statePath()), 0) << strerror(errno);
}

int analyticsFirstByte() {
    uint8_t content[1] = {};
    return ambrix_sim_get_register(AMBRIX_SIM_KOVISH, kAnalytics, content, 1) > 0 ? content[0] : -1;
}

int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// What the hub says on stderr while a case runs.
class HubFollowsItsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(statePath()[0], '\0') << "the test runs with AMBRIX_SIM_STATE set";
        fflush(stderr);
        saved_ = dup(2);
        int log = open(logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(log, 0);
        dup2(log, 2);
        close(log);
    }
    void TearDown() override { restore(); }

    std::string said() {
        restore();
        std::ifstream in(logPath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static std::string logPath() { return std::string(statePath()) + ".stderr"; }
    void restore() {
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
};

TEST_F(HubFollowsItsFile, RequestsControlsAndResetTakeAnotherProcessesSave) {
    saveAsAnotherProcess(stateText(33, 0x11));
    int fd = open("/dev/kovish", O_RDWR);
    ASSERT_GE(fd, 0);
    saveAsAnotherProcess(stateText(44, 0x22));
    uint8_t word[4] = {};
    // The descriptor was opened before the save; the request still sees it.
    EXPECT_EQ(ioctl(fd, kGetVersion, word), 44);
    close(fd);
    EXPECT_EQ(analyticsFirstByte(), 0x22);

    // The hub's own saves are not taken for another process's.
    const uint8_t own[] = {0x33};
    ASSERT_EQ(ambrix_sim_set_register(AMBRIX_SIM_KOVISH, kAnalytics, own, 1), 0);
    ambrix_sim_set_firmware_version(AMBRIX_SIM_KOVISH, 55);
    EXPECT_EQ(analyticsFirstByte(), 0x33);

    // A reset goes back to the file as last taken, not as at start.
    saveAsAnotherProcess(stateText(66, 0x44));
    ambrix_sim_reset();
    EXPECT_EQ(analyticsFirstByte(), 0x44);
    ambrix_sim_set_firmware_version(AMBRIX_SIM_KOVISH, 77);
    ambrix_sim_reset();
    fd = open("/dev/kovish", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioctl(fd, kGetVersion, word), 66);
    close(fd);
    EXPECT_EQ(count(said(), kTaken), 3);
}

TEST_F(HubFollowsItsFile, ABadSaveIsSaidOnceAndTheHubKeepsItsState) {
    saveAsAnotherProcess(stateText(33, 0x11));
    EXPECT_EQ(analyticsFirstByte(), 0x11);
    saveAsAnotherProcess("ambrix-sim-state 1\nnode kovish present firmware 33\n");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(analyticsFirstByte(), 0x11);
    EXPECT_EQ(access("/dev/kovish", F_OK), 0);
    saveAsAnotherProcess(stateText(33, 0x22));
    EXPECT_EQ(analyticsFirstByte(), 0x22);
    std::string text = said();
    EXPECT_EQ(count(text, kTaken), 2) << text;
    EXPECT_EQ(count(text, kKept), 1) << text;
    EXPECT_NE(text.find("line 2: no node line for stm401" + std::string(kKept)), std::string::npos) << text;
}

TEST_F(HubFollowsItsFile, AChildsSaveIsTakenByItsParent) {
    saveAsAnotherProcess(stateText(33, 0x11));
    EXPECT_EQ(analyticsFirstByte(), 0x11);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint8_t content[] = {0x5a};
        _exit(ambrix_sim_set_register(AMBRIX_SIM_KOVISH, kAnalytics, content, 1) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(analyticsFirstByte(), 0x5a);
    EXPECT_EQ(count(said(), kTaken), 2);
}

TEST_F(HubFollowsItsFile, ARemovedFileChangesNothingUntilTheNextSave) {
    saveAsAnotherProcess(stateText(33, 0x11));
    EXPECT_EQ(analyticsFirstByte(), 0x11);
    ASSERT_EQ(unlink(statePath()), 0);
    EXPECT_EQ(analyticsFirstByte(), 0x11);
    struct stat status;
    EXPECT_NE(stat(statePath(), &status), 0);
    const uint8_t content[] = {0x66};
    ASSERT_EQ(ambrix_sim_set_register(AMBRIX_SIM_KOVISH, kAnalytics, content, 1), 0);
    std::ifstream in(statePath());
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("register kovish 0x50 66\n"), std::string::npos) << saved;
    EXPECT_EQ(count(said(), kTaken), 1);
}

}  // namespace
