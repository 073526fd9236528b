// How long ambrix-ir takes: each command's work in-process (many runs,
// the mean), and whole process starts beside the start of /bin/true.
//
//   ambrix-ir-bench [TOOL]   (TOOL: the ambrix-ir to start; default the built one)
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/block_file.h"
#include "show/block_report.h"
#include "files/placement.h"
#include "tool.h"
#include "files/tuning_file.h"

// Prepares block and tuning files in a scratch directory, then times the same work at three
// depths: whole commands in-process, the parsing and report functions alone, and real process
// starts. The timed rows go through meanSeconds, which repeats a closure; runInProcess and
// spawnAndWait are the bodies of the first and last groups. Both end the benchmark on a failed
// command, so a failure is not averaged in as a time. The files must exist before the tables run,
// because the commands name them by path.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Mean seconds per call of `work`, over at least `minimum` calls and a
// quarter of a second.
double meanSeconds(const std::function<void()>& work, int minimum) {
    // This call falls outside the clock and the count, so first-use costs don't raise the mean.
    work();  // warm caches and the allocator
    int calls = 0;
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    // Both limits must be met. With a minimum of 200, a 1 ms call runs about 250 times to fill the
    // quarter second, while a 10 ms call stops at 200 after two seconds.
    while (calls < minimum || elapsed < 0.25) {
        work();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return elapsed / calls;
}

// One in-process run of the tool, which must succeed; returns its output.
std::string runInProcess(const std::vector<std::string>& args) {
    // The pointers borrow from `args`, which outlives the run. The first entry takes the program
    // name's place, so the command's own words start at index 1.
    std::vector<const char*> argv = {"ambrix-ir"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::istringstream in;
    std::ostringstream out, err;
    ambrix_ir::ToolIo io{in, out, err, false, false, nullptr, ""};
    if (ambrix_ir::runTool(static_cast<int>(argv.size()), argv.data(), io) != 0) {
        fprintf(stderr, "ambrix-ir %s failed: %s\n", args[0].c_str(), err.str().c_str());
        exit(1);
    }
    return out.str();
}

// One process start and its wait, output to /dev/null.
void spawnAndWait(const std::vector<std::string>& command) {
    // The strings stay owned by `command`. The cast only satisfies posix_spawn's signature.
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawn finds the end of the arguments by this null.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so the first word must be a usable path. It returns an
    // error number, not -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        fprintf(stderr, "cannot start %s\n", argv[0]);
        exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting puts the child's whole life inside the measured time, and reaps it before the next
    // start.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", argv[0]);
        exit(1);
    }
}

// The temporary stream closes at the end of the statement, so the bytes are flushed before a later
// command opens the file. Binary mode keeps them unaltered.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string tool = argc > 1 ? argv[1] : AMBRIX_IR_TOOL;
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/ambrix-ir-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::string dir = pattern;

    // A version 7 block of random bytes, a copy with a few fields changed,
    // and the complete tuning file of the first.
    // NOLINTNEXTLINE(cert-msc51-cpp): the same bytes every run, so that runs compare
    std::mt19937 random(1);
    std::string block(255, '\0');
    for (char& byte : block) byte = static_cast<char>(random());
    // Set before the copy below, so both blocks carry the same version.
    block[1] = 7;
    std::string changed = block;
    // XOR with a nonzero value always changes the byte, whatever the generator gave, so the diff
    // has differences to report. Here a 6 would become 7.
    changed[2] ^= 1;
    changed[14] ^= 0x5a;
    changed[37] = static_cast<char>(changed[37] ^ 0xff);
    writeFile(dir + "/a.bin", block);
    writeFile(dir + "/b.bin", changed);
    writeFile(dir + "/a.json", runInProcess({"decode", dir + "/a.bin", "--layout", "aligned",
                                             "--json"}));
    // Needs a.json from the step above: the hex dump is encoded from the decoded tuning, not from
    // a.bin.
    writeFile(dir + "/a.hex", runInProcess({"encode", dir + "/a.json", "--layout", "aligned",
                                            "--hex", "-o", "-"}));

    struct Command {
        const char* what;
        std::vector<std::string> args;
    };
    const Command commands[] = {
        {"decode, raw block", {"decode", dir + "/a.bin", "--layout", "aligned"}},
        {"decode, hex dump", {"decode", dir + "/a.hex", "--layout", "aligned"}},
        {"decode --json", {"decode", dir + "/a.bin", "--layout", "aligned", "--json"}},
        {"diff", {"diff", dir + "/a.bin", dir + "/b.bin", "--layout", "aligned"}},
        {"encode, all 115 members", {"encode", dir + "/a.json", "--base", dir + "/b.bin",
                                     "--layout", "aligned", "-o", "-"}},
        {"map --svg", {"map", "--tuning-version", "7", "--layout", "aligned", "--svg", "-"}},
    };
    printf("ambrix-ir, one command in-process (file reads included, output to memory)\n");
    for (const Command& command : commands) {
        // Capturing by reference is enough, since meanSeconds finishes with the closure before the
        // loop moves on.
        double seconds = meanSeconds([&] { runInProcess(command.args); }, 200);
        printf("  %-28s %9.1f us\n", command.what, seconds * 1e6);
    }

    // The same work without the command line and the files.
    using namespace ambrix_ir;
    // Held in memory, so the closures below touch no file.
    std::string json = runInProcess({"decode", dir + "/a.bin", "--layout", "aligned", "--json"});
    std::string hexDump = runInProcess({"encode", dir + "/a.json", "--layout", "aligned", "--hex",
                                        "-o", "-"});
    Style plain{false};
    const struct {
        const char* what;
        std::function<void()> work;
    } works[] = {
        {"read a raw block + report", [&] {
             decodeReport(parseBlockFile(block).block, TuningLayout::Aligned, plain);
         }},
        {"read a hex dump + report", [&] {
             decodeReport(parseBlockFile(hexDump).block, TuningLayout::Aligned, plain);
         }},
        {"diff report", [&] {
             diffReport(parseBlockFile(block).block, parseBlockFile(changed).block,
                        TuningLayout::Aligned, plain);
         }},
        {"read a tuning file + place", [&] {
             // Parsed anew in each call, so every placement starts from the same base and its time
             // includes this parse.
             stm401_ir_config base = parseBlockFile(changed).block;
             placeTuning(parseTuningFile(json), TuningLayout::Aligned, true, base);
         }},
    };
    printf("the work alone (no command line, no files)\n");
    for (const auto& work : works) {
        // For work this short the quarter second usually decides, not the 1000 calls: at 10 us
        // each, about 25,000 run.
        printf("  %-28s %9.1f us\n", work.what, meanSeconds(work.work, 1000) * 1e6);
    }

    printf("process start and exit, mean of many runs\n");
    // The floor must stay first, as the loop divides the later rows by the first row's mean.
    const Command starts[] = {
        {"/bin/true (the floor)", {"/bin/true"}},
        {"ambrix-ir --help", {tool, "--help"}},
        {"ambrix-ir decode", {tool, "decode", dir + "/a.bin", "--layout", "aligned"}},
        {"ambrix-ir encode", {tool, "encode", dir + "/a.json", "--layout", "aligned", "-o", "-"}},
    };
    double floor = 0;
    for (const Command& start : starts) {
        double seconds = meanSeconds([&] { spawnAndWait(start.args); }, 100);
        // Zero means not yet measured. The first row sets it and prints 1.0; with a floor of 0.5
        // ms, a 1.5 ms start prints 3.0.
        if (floor == 0) floor = seconds;
        printf("  %-28s %9.2f ms  (%.1f x the floor)\n", start.what, seconds * 1e3,
               seconds / floor);
    }
    std::error_code failed;
    // The error_code form reports a failed removal through the exit status instead of throwing.
    std::filesystem::remove_all(dir, failed);
    return failed ? 1 : 0;
}
