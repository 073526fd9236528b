// The command table as a whole, walked in this process: whatever a command
// or an option is, and however many are added, each is held to the same.
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_docs.h"
#include "doc_tables.h"
#include "numbers.h"
#include "option_values.h"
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

// What an option takes, as the table says it: choices in its type
// ("LAYOUT:{packed,aligned}", whoever checks them), else by the check its
// values go through; an option that takes a value and has none of these
// takes any text (a file's name, an address).
enum class Takes { Flag, WholeNumber, Sequence, Choice, Text };

Takes takes(CLI::Option& option) {
    if (option.get_items_expected_max() == 0) return Takes::Flag;
    if (option.get_type_name().find('{') != std::string::npos) return Takes::Choice;
    for (auto [check, kind] : {std::pair{kWholeNumberCheck, Takes::WholeNumber},
                               std::pair{kSequenceCheck, Takes::Sequence}}) {
        try {
            option.get_validator(check);
            return kind;
        } catch (const CLI::OptionNotFound&) {
        }
    }
    return Takes::Text;
}

// The values no option of its kind takes: unknown, out of range, of the
// wrong type, empty.
std::vector<std::string> badValues(Takes kind) {
    switch (kind) {
        case Takes::WholeNumber:
            return {"abc", "1e3", "0x", "-1", "1" + std::string(30, '0'), ""};
        case Takes::Sequence:
            return {"abc", "-1", "+8", " 8", "0x8", "0", "1" + std::string(30, '0'), ""};
        case Takes::Choice:
            return {"frobnicate", "-1", ""};
        case Takes::Text:
            return {""};
        case Takes::Flag:
            break;
    }
    return {};
}

// The parser's own words, which the tool says in its own.
const char* const kParserWords[] = {"Value ",   "not in range", "not in {", "onvert", " required ",
                                    "missing",  "At least",     "At Most",  "Expected",
                                    "POSITIVE", "INT in"};

// A bad value is refused as the command line is parsed, before the
// command runs (which it must never do here: serve would serve on). Then
// its run: exit status 2, nothing on standard output, every line in the
// tool's voice, the option named, the value given said (its first 40
// characters, as a quote cuts it), and none of the parser's words.
void expectRefused(const std::vector<std::string>& args, const CLI::Option& option,
                   const std::string* value) {
    std::string shown;
    for (const std::string& arg : args) shown += " " + quotedText(arg);
    try {
        Table parsed;
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
        parsed.table.app.parse(reversed);
        ADD_FAILURE() << shown << ": taken by the parser";
        return;
    } catch (const CLI::ParseError&) {
    }
    ToolRun run = runInProcess(args);
    EXPECT_EQ(run.status, 2) << shown << ": " << run.err;
    EXPECT_EQ(run.out, "") << shown;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("ambrix-ir", 0), 0U) << shown << ": not in the tool's voice: " << line;
    }
    bool named = run.err.find(option.get_name() + ": ") != std::string::npos;
    EXPECT_TRUE(named) << shown << ": " << option.get_name() << " not named: " << run.err;
    if (value != nullptr && !value->empty()) {
        EXPECT_NE(run.err.find(value->substr(0, 40)), std::string::npos)
            << shown << ": the value given is not said: " << run.err;
    }
    for (const char* words : kParserWords) {
        EXPECT_EQ(run.err.find(words), std::string::npos) << shown << ": the parser's words: " << run.err;
    }
}

TEST(CommandTable, EveryOptionRefusesEachBadValueNamingTheOptionAndTheValue) {
    Table tool;
    size_t cases = 0;
    walk(tool.table.app, [&](CLI::App& command) {
        std::vector<std::string> path = words(command);
        // A positional's value goes after a value for each positional before it.
        std::vector<std::string> before;
        for (CLI::Option* option : command.get_options()) {
            if (option == command.get_help_ptr() || option == command.get_version_ptr()) continue;
            Takes kind = takes(*option);
            std::string spelling = !option->get_lnames().empty()   ? "--" + option->get_lnames().front()
                                   : !option->get_snames().empty() ? "-" + option->get_snames().front()
                                                                   : option->get_name();
            for (const std::string& value : badValues(kind)) {
                std::vector<std::string> args = path;
                if (option->nonpositional()) {
                    args.push_back(spelling);
                } else {
                    args.insert(args.end(), before.begin(), before.end());
                }
                args.push_back(value);
                expectRefused(args, *option, &value);
                ++cases;
            }
            if (!option->nonpositional()) {
                before.insert(before.end(), static_cast<size_t>(std::max(1, option->get_items_expected_min())),
                              "x");
            } else if (kind == Takes::Flag) {
                if (option->get_lnames().empty()) continue;
                std::vector<std::string> args = path;
                args.push_back(spelling + "=abc");
                std::string value = "abc";
                expectRefused(args, *option, &value);
                ++cases;
            } else {
                // The option last, its value missing.
                std::vector<std::string> args = path;
                args.push_back(spelling);
                expectRefused(args, *option, nullptr);
                ++cases;
            }
        }
    });
    // The walk reached the options: the table has a few dozen.
    EXPECT_GT(cases, 50U);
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
