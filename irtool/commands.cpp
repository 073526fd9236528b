/*
 * Holds the registry that ties each CLI11 subcommand to its action and its exit statuses, and the
 * option sets that several commands share. Commands are registered first, CLI11 then parses the
 * command line, and runChosen finally calls the action of the parsed command. The statuses feed
 * both the help footer, through a formatter that refers back to the registry, and the generated
 * documents. The option helpers bind CLI11 options to the caller's variables, which therefore have
 * to outlive parsing.
 */
#include "commands.h"

#include <stdint.h>
#include <string.h>

#include "files/block_file.h"
#include "errors.h"
#include "names.h"

namespace ambrix_ir {

const char kTuningFileHelp[] =
    "A tuning file is JSON: {\"format\": \"ambrix-ir-tuning\", \"formatVersion\": 1, "
    "\"tuningVersion\": 6 or 7, the LED channels \"mTopRight\", \"mBottomLeft\", "
    "\"mBottomRight\", \"mBottomBoth\" as objects of their members, and the global members}, "
    "every member named as its Java field, every value a decimal number or a \"0x...\" "
    "string. A member the file leaves out keeps the value the base block holds (encode: "
    "--base, or zeros; apply: the hub's block). decode --json writes a complete one.";

namespace {

// Every help ends with what its command's exit statuses mean, and keeps
// each option's description in its column.
class HelpFormatter : public CLI::Formatter {
public:
    // Keeps a reference, not a copy, so statuses registered later are seen when the help is
    // printed. The Commands object must stay where it is for as long as the app can print help.
    explicit HelpFormatter(const Commands& commands) : commands_(commands) {}

    // Two spaces at least between a label and its description: one that
    // does not leave them starts its description on the next line, so that
    // no description reads as part of a label ("--watch Excludes: --dry-run").
    std::string make_option(const CLI::Option* option, bool positional) const override {
        std::string label = "  " + make_option_name(option, positional) + make_option_opts(option);
        std::string description = make_option_desc(option);
        if (description.empty()) return label + "\n";
        size_t column = get_column_width();
        std::string indent(column, ' ');
        // With a column of 30, a label of 28 characters gets two spaces, while one of 29 sends the
        // description to the next line. The test also keeps the subtraction from going below zero.
        std::string text = label + (label.size() + 2 > column ? "\n" + indent
                                                              : std::string(column - label.size(), ' '));
        for (char c : description) text += c == '\n' ? "\n" + indent : std::string(1, c);
        return text + "\n";
    }

    std::string make_footer(const CLI::App* command) const override {
        std::string footer = command->get_footer();
        return footer + (footer.empty() ? "" : "\n\n") +
               "Exit status: " +
               exitStatusList(commands_.exitStatuses(*command)) + ".\n";
    }

private:
    const Commands& commands_;
};

}  // namespace

std::string exitStatusList(const ExitStatuses& statuses) {
    // One comma in any meaning switches the whole list to semicolons, so this has to be known
    // before the first separator is written.
    bool commas = false;
    for (const ExitStatus& status : statuses) {
        commas = commas || strchr(status.meaning, ',') != nullptr;
    }
    std::string list;
    for (const ExitStatus& status : statuses) {
        if (!list.empty()) list += commas ? "; " : ", ";
        list += std::to_string(status.status) + " " + status.meaning;
    }
    return list;
}

Commands::Commands(CLI::App& app, ToolIo& toolIo, ExitStatuses statuses)
    : io(toolIo), app_(app) {
    // Before any command is added: each takes its parent's formatter.
    app_.formatter(std::make_shared<HelpFormatter>(*this));
    // The tool's statuses must be the first entry, since exitStatuses falls back to the front.
    statuses_.emplace_back(&app_, std::move(statuses));
}

// The action is only stored, not given to CLI11 as a callback, so parsing never runs it; runChosen
// does. A null parent puts the command on the tool itself.
CLI::App* Commands::add(const std::string& name, const std::string& description,
                        ExitStatuses statuses, std::function<void()> run, CLI::App* parent) {
    CLI::App* command = (parent != nullptr ? parent : &app_)->add_subcommand(name, description);
    commands_.emplace_back(command, std::move(run));
    statuses_.emplace_back(command, std::move(statuses));
    return command;
}

CLI::App* Commands::group(const std::string& name, const std::string& description,
                          ExitStatuses statuses) {
    CLI::App* group = app_.add_subcommand(name, description);
    // Exactly one subcommand must follow, so a group named alone is a usage error. A group has no
    // action, and runChosen finds the command below it instead.
    group->require_subcommand(1);
    statuses_.emplace_back(group, std::move(statuses));
    return group;
}

// Runs at most one action, the first parsed one in order of registration. If a command with an
// action of its own were a parent, it would be found before its child, as CLI11 marks both as
// parsed.
void Commands::runChosen() const {
    for (const auto& [command, run] : commands_) {
        if (command->parsed()) {
            run();
            return;
        }
    }
}

// Looks the command up by address. The reference points into statuses_, so a later add or group
// can invalidate it.
const ExitStatuses& Commands::exitStatuses(const CLI::App& command) const {
    for (const auto& [owner, statuses] : statuses_) {
        if (owner == &command) return statuses;
    }
    // Every command comes through add or group, so this is the tool's.
    return statuses_.front().second;
}

// A name without dashes makes this a positional argument, and the empty type name keeps a type out
// of its help. The option is returned so that a command can adjust it or exclude other options
// with it.
CLI::Option* addTuningArgument(CLI::App& command, std::string& path) {
    return command.add_option("TUNING", path, "tuning file, - for standard input")
        ->type_name("")
        ->required();
}

void addTruncateOption(CLI::App& command, bool& truncate) {
    command.add_flag("--truncate", truncate,
                     "write the low bytes of a value that does not fit, as the library does");
}

void addBlockOutput(CLI::App& command, BlockOutput& output, const std::string& what,
                    bool required) {
    command
        .add_option("-o,--output", output.path,
                    "write " + what + " to this block file, whole or not at all; - for standard "
                    "output")
        ->type_name("BLOCK")
        ->required(required);
    command.add_flag("--hex", output.hex, "write the tool's hex text instead of 255 raw bytes");
}

void writeBlockFile(const BlockOutput& output, const stm401_ir_config& block, ToolIo& io,
                    HubKind hub) {
    if (output.hex) {
        std::optional<TuningLayout> layout;
        // The layout is worked out only for a given hub and a known version; otherwise the hex
        // text is written without one.
        if (hub != HubKind::None && isKnownVersion(block.config_version)) {
            layout = layoutFor(block.config_version, hub);
        }
        writeOutput(output.path, formatHexBlock(block, hub, layout), false, io);
        return;
    }
    // The explicit length is needed because the block is binary and may contain zero bytes.
    writeOutput(output.path,
                std::string_view(reinterpret_cast<const char*>(blockBytes(&block)), kIrConfigSize),
                true, io);
}

void addLayoutOptions(CLI::App& command, LayoutOptions& options) {
    // Names come from the same functions that print them elsewhere, so the accepted values and the
    // help cannot drift apart.
    std::vector<std::string> layouts, hubs;
    for (TuningLayout layout : {TuningLayout::Packed, TuningLayout::Aligned}) {
        layouts.push_back(layoutName(layout));
    }
    for (HubKind kind : kHubKinds) hubs.push_back(hubName(kind));
    CLI::Option* layout =
        command.add_option("--layout", options.layout,
                           "the version 7 layout: packed (the " +
                               hubsOfLayout(TuningLayout::Packed) + " hub) or aligned (the " +
                               hubsOfLayout(TuningLayout::Aligned) +
                               " hub); version 6 is always packed")
            ->check(oneOf(layouts))
            ->type_name("LAYOUT");
    CLI::Option* hub = command.add_option("--hub", options.hub, "the layout of this hub's upload")
                           ->check(oneOf(hubs))
                           ->type_name("HUB");
    // CLI11 applies an exclusion in both directions, so stating it on one option is enough.
    layout->excludes(hub);
}

void addSamplingOptions(CLI::App& command, SamplingOptions& options, const std::string& counted) {
    command.add_option("--every", options.every,
                       "the interval: a number and its unit (us, ms, s, m, h), 1ms to 1h; "
                       "default 100ms")
        ->type_name("DURATION");
    // transform, unlike check, lets the validator rewrite the text before it is converted. The
    // pointer is kept so that --for can exclude --count, leaving at most one limit.
    CLI::Option* count = command.add_option("--count", options.count, counted)
                             ->type_name("N")
                             ->transform(wholeNumber(1, INT64_MAX));
    command.add_option("--for", options.forDuration, "stop after this long")
        ->type_name("DURATION")
        ->excludes(count);
}

}  // namespace ambrix_ir
