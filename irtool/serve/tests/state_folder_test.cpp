// Serve's state folder: where it is, that it is private, and that a file
// in it is replaced whole.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "errors.h"
#include "serve/state_folder.h"

namespace ambrix_ir::serve {
namespace {

// Each test works in a fresh folder of its own under /tmp, made before it and removed after it, so
// no test sees what another left.
class StateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array, and root_
        // is taken from it only after the call.
        char pattern[] = "/tmp/state-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
        ASSERT_FALSE(error) << root_ << ": " << error.message();
    }

    static unsigned modeOf(const std::string& path) {
        struct stat status{};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        // The mask drops the file type bits and keeps the permissions alone.
        return status.st_mode & 0777;
    }

    std::string root_;
};

TEST_F(StateFolderTest, FolderIsMadePrivateAndItsFilesReplacedWhole) {
    std::string path = root_ + "/cache/ambrix-ir/serve";
    // Only the first level is made here: prepare() has to make both ambrix-ir and serve below it.
    ASSERT_EQ(mkdir((root_ + "/cache").c_str(), 0755), 0);
    StateFolder folder(path);
    folder.prepare();
    EXPECT_EQ(modeOf(path), 0700u);
    // One that someone opened up is taken back to 0700.
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    folder.prepare();
    EXPECT_EQ(modeOf(path), 0700u);

    EXPECT_EQ(folder.read("bench.json"), std::nullopt);
    // The long text comes first: if the second write only overwrote the start, "{}" would be
    // followed by 9998 a's.
    folder.write("bench.json", std::string(10000, 'a'));
    folder.write("bench.json", "{}");
    EXPECT_EQ(folder.read("bench.json"), "{}");
    EXPECT_EQ(modeOf(path + "/bench.json"), 0600u);
    EXPECT_NE(access((path + "/bench.json.new").c_str(), F_OK), 0) << "the file written beside it is left";
    folder.remove("bench.json");
    EXPECT_EQ(folder.read("bench.json"), std::nullopt);
}

TEST_F(StateFolderTest, APathThatIsNoFolderIsRefusedByName) {
    std::string path = root_ + "/serve";
    std::ofstream(path) << "a file";
    try {
        StateFolder(path).prepare();
        FAIL() << "a file was taken for the state folder";
    } catch (const ToolError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": not a folder");
    }
}

TEST(DefaultStateFolder, BesideTheSimulatedHubsStateElseInTheUsersCache) {
    // A null stands for a variable that is not set.
    struct Case {
        const char* simState;
        const char* cacheHome;
        const char* wanted;
    };
    const Case cases[] = {
        {"/srv/bench/bench.state", "/xdg", "/srv/bench/bench.state.serve"},
        {nullptr, "/xdg", "/xdg/ambrix-ir/serve"},
        {nullptr, nullptr, "/home/engineer/.cache/ambrix-ir/serve"},
    };
    // Copied into a string at once, since the setenv below may invalidate what getenv returned.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/home/engineer", 1);
    for (const Case& c : cases) {
        // Both variables are set or cleared for each case, or the third would still see the
        // second's /xdg.
        if (c.simState) setenv("AMBRIX_SIM_STATE", c.simState, 1);
        else unsetenv("AMBRIX_SIM_STATE");
        if (c.cacheHome) setenv("XDG_CACHE_HOME", c.cacheHome, 1);
        else unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(defaultStateFolder(), c.wanted);
    }
    setenv("HOME", home.c_str(), 1);
    unsetenv("AMBRIX_SIM_STATE");
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace ambrix_ir::serve
