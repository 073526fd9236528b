// The tool's commands. Each group of commands lives in a file of its own
// under commands/ and registers itself here; a new group is one more entry
// in tool.cpp.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "io.h"
#include "option_values.h"
#include "files/layout_choice.h"
#include "files/reading_window.h"
#include "core/exit_status.h"
#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

// What one exit status of a command means: 1, "they differ".
struct ExitStatus {
    int status;
    const char* meaning;
};
using ExitStatuses = std::vector<ExitStatus>;

// The statuses most commands share.
constexpr ExitStatus kDoneStatus{kExitOk, "done"};
constexpr ExitStatus kHubFailedStatus{kExitHubFailed, "a hub exchange failed"};
constexpr ExitStatus kBadInputStatus{kExitBadInput, "bad usage or bad input"};
constexpr ExitStatus kBadTraceStatus{
    kExitBadInput, "bad usage or a trace that does not read (the file and line are named)"};

class Commands {
public:
    // `statuses`: the tool's own, what its help says for every command.
    Commands(CLI::App& app, ToolIo& toolIo, ExitStatuses statuses);

    // A command: its subcommand (on `parent`, or on the tool itself), the
    // exit statuses it ends with, and the action that runs it once its
    // command line is parsed.
    CLI::App* add(const std::string& name, const std::string& description,
                  ExitStatuses statuses, std::function<void()> run,
                  CLI::App* parent = nullptr);

    // A name that groups commands: "ambrix-ir trace show", say; its
    // statuses sum up those of its commands.
    CLI::App* group(const std::string& name, const std::string& description,
                    ExitStatuses statuses);

    // Runs the action of the command the command line chose.
    void runChosen() const;

    // The statuses `command` (the tool, a group or a command) ends with,
    // in the order its help lists them.
    const ExitStatuses& exitStatuses(const CLI::App& command) const;

    ToolIo& io;

private:
    CLI::App& app_;
    std::vector<std::pair<CLI::App*, std::function<void()>>> commands_;
    std::vector<std::pair<const CLI::App*, ExitStatuses>> statuses_;
};

// "0 the same, 1 they differ, 2 bad usage or bad input", as a help's last
// sentence lists them; separated by semicolons where a meaning holds a comma.
std::string exitStatusList(const ExitStatuses& statuses);

void addBlockCommands(Commands& commands);   // decode, diff, encode
void addLayoutCommands(Commands& commands);  // map, which, where
void addHubCommands(Commands& commands);     // read, apply, versions
void addWatchCommand(Commands& commands);    // watch
void addTraceCommands(Commands& commands);   // trace show, trace diff
void addTraceBlockCommands(Commands& commands, CLI::App* group);  // trace block, trace tuning
// trace export, cut, merge, renumber, stats
void addTraceToolCommands(Commands& commands, CLI::App* group);
void addCheckCommands(Commands& commands);   // check
void addServeCommand(Commands& commands);    // serve, where it is built

// The options several commands share, each declared once here and added to
// every command that takes it.

// --layout packed|aligned and --hub stm401|kovish: the layout choice.
void addLayoutOptions(CLI::App& command, LayoutOptions& options);

// --every, --count and --for: how long to sample the readings; `counted`
// says what --count counts.
void addSamplingOptions(CLI::App& command, SamplingOptions& options, const std::string& counted);

// TUNING, the tuning file: a required argument.
CLI::Option* addTuningArgument(CLI::App& command, std::string& path);

// --truncate: write the low bytes of a value that does not fit.
void addTruncateOption(CLI::App& command, bool& truncate);

// -o/--output and --hex: where a block file goes and in which form.
struct BlockOutput {
    std::string path;  // empty: not asked for
    bool hex = false;
};
// `what` says what goes there ("the block as written"); `required` for a
// command whose only output it is.
void addBlockOutput(CLI::App& command, BlockOutput& output, const std::string& what,
                    bool required);

// Writes a block file as asked: 255 raw bytes, or the tool's hex text.
// The hex text remembers `hub` (and the layout it gives the block).
void writeBlockFile(const BlockOutput& output, const stm401_ir_config& block, ToolIo& io,
                    HubKind hub = HubKind::None);

// What a command help says about tuning files and members left out.
extern const char kTuningFileHelp[];

}  // namespace ambrix_ir
