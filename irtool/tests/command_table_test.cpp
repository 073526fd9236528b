// The command table as a whole, walked in this process: whatever a command
// or an option is, and however many are added, each is held to the same.
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_docs.h"
#include "doc_tables.h"
#include "tool.h"
#include "tool_run.h"

namespace ambrix_ir {
namespace {

// The table, built as a run builds it, over streams nobody reads.
struct Table {
    std::istringstream in;
    std::ostringstream out, err;
    ToolIo io{in, out, err, false, false, nullptr, ""};
    CommandTable table{io};
};

// Every command, the tool and its groups too, parents first.
void walk(CLI::App& command, const std::function<void(CLI::App&)>& visit) {
    visit(command);
    for (CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) walk(*sub, visit);
}

// "trace show" as the words typed before its options.
std::vector<std::string> words(const CLI::App& command) {
    std::vector<std::string> typed;
    std::istringstream path(commandPath(command));
    for (std::string word; path >> word;) typed.push_back(word);
    return typed;
}

TEST(CommandTable, EveryHelpKeepsEachDescriptionInItsColumnApartFromItsLabel) {
    Table tool;
    size_t column = tool.table.app.get_formatter()->get_column_width();
    walk(tool.table.app, [&](CLI::App& command) {
        std::vector<std::string> args = words(command);
        args.emplace_back("--help");
        ToolRun help = runInProcess(args);
        ASSERT_EQ(help.status, 0) << commandPath(command) << ": " << help.err;
        for (const CLI::Option* option : command.get_options()) {
            std::string description = option->get_description();
            description = description.substr(0, description.find('\n'));
            if (description.empty()) continue;
            // The whole line, below the lists' headings: not the same words
            // in the command's description, nor the start of a longer one.
            size_t lists = help.out.find(option->nonpositional() ? "\nOptions:" : "\nPositionals:");
            ASSERT_NE(lists, std::string::npos) << commandPath(command) << " --help: no list of options";
            size_t at = help.out.find(description + "\n", lists);
            ASSERT_NE(at, std::string::npos) << commandPath(command) << " --help lacks " << description;
            size_t line = help.out.rfind('\n', at) + 1;
            EXPECT_EQ(at - line, column) << commandPath(command) << ": " << option->get_name();
            ASSERT_GE(at - line, 2U) << commandPath(command) << ": " << option->get_name();
            EXPECT_EQ(help.out.substr(at - 2, 2), "  ")
                << commandPath(command) << ": the description of " << option->get_name()
                << " runs on from its label: " << help.out.substr(line, at - line + 20);
        }
    });
}

// Every example runs a command of the table with options it takes: each
// parses as a run parses it, nothing run. Only the workbench, built where
// its HTTP library is, may be missing from a build.
TEST(CommandTable, EveryExampleParsesAsTheToolParsesIt) {
    for (const CommandExample& example : commandExamples()) {
        std::istringstream line(example.command);
        std::vector<std::string> args;
        bool toolNamed = false;
        for (std::string word; line >> word;) {
            if (toolNamed) args.push_back(word);
            toolNamed = toolNamed || word == "ambrix-ir";
        }
        ASSERT_TRUE(toolNamed && !args.empty()) << "no command after ambrix-ir: " << example.command;
        Table tool;
        std::vector<std::string> commands = commandNames(tool.table.app);
        if (std::find(commands.begin(), commands.end(), args.front()) == commands.end()) {
            EXPECT_EQ(args.front(), "serve") << "an example of no command: " << example.command;
            continue;
        }
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
        try {
            tool.table.app.parse(reversed);
        } catch (const CLI::ParseError& error) {
            ADD_FAILURE() << example.command << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace ambrix_ir
