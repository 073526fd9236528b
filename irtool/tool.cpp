#include "tool.h"

#include <ctype.h>

#include <exception>
#include <ostream>

#include <CLI/CLI.hpp>

#include "command_docs.h"
#include "commands.h"
#include "errors.h"
#include "numbers.h"
#include "suggest.h"

namespace ambrix_ir {

namespace {

// Every group of commands, in the order --help lists them.
void (*const kCommandGroups[])(Commands&) = {
    addBlockCommands,
    addCheckCommands,
    addLayoutCommands,
    addHubCommands,
    addWatchCommand,
    addTraceCommands,
#ifdef AMBRIX_IR_SERVE
    addServeCommand,
#endif
};

const char kFooter[] =
    "Block files are 255 raw bytes or a hex dump of them: plain hex (any white space, commas "
    "and 0x allowed), xxd output, hexdump -C output, or this tool's own hex (--hex). Every "
    "command says which form it read. - is standard input or output, but for a trace, which "
    "is read from a regular file.\n\n"
    "Tuning files: see ambrix-ir encode --help. A member a tuning file leaves out keeps the "
    "base block's value.\n\n"
    "Traces: see ambrix-ir trace --help.\n\n"
    "On an error nothing is written. Colour only on a terminal, and never with NO_COLOR set.";

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The deepest command the parse reached.
CLI::App* chosenCommand(CLI::App& app) {
    CLI::App* command = &app;
    for (auto chosen = command->get_subcommands(); !chosen.empty();
         chosen = command->get_subcommands()) {
        command = chosen.front();
    }
    return command;
}

// "; did you mean --version or versions?": a word near one of the level's
// own options typed without its dashes is offered that option first, then
// a command near it.
std::string commandSuggestion(const CLI::App& level, const std::string& typed,
                              const std::vector<std::string>& commands) {
    std::vector<std::string> options;
    for (const CLI::Option* option : level.get_options()) {
        for (const std::string& name : option->get_lnames()) options.push_back(name);
    }
    std::string option = nearestName(typed, options);
    if (option.empty()) return didYouMean(typed, commands);
    std::string command = nearestName(typed, commands);
    return "; did you mean --" + option + (command.empty() ? "" : " or " + command) + "?";
}

// A word where a command belongs that names none. The parser would take it
// for a stray argument; the user meant a command, and is told the commands.
bool knownCommands(CLI::App& app, int argc, const char* const argv[], ToolIo& io) {
    CLI::App* level = &app;
    for (int i = 1; i < argc && argv[i][0] != '-'; ++i) {
        std::vector<std::string> names = commandNames(*level);
        if (names.empty()) return true;
        CLI::App* next = nullptr;
        for (CLI::App* command : level->get_subcommands([](const CLI::App*) { return true; })) {
            if (command->get_name() == argv[i]) next = command;
        }
        if (next == nullptr) {
            io.command = commandPath(*level);
            say(io, "unknown command " + quotedText(argv[i]) + "; the commands are " +
                        joined(names) + commandSuggestion(*level, argv[i], names));
            return false;
        }
        level = next;
    }
    return true;
}

// Every spelling of every option of `command`: "-o", "--output", "--hex".
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// "--svg: 1 required FILE missing", "A B: At least 2 required but received
// 1": how many values the option was given against how many it takes.
std::string countMessage(const CLI::App& command, const CLI::ParseError& error) {
    std::string message = error.what();
    const CLI::Option* option = command.get_option_no_throw(message.substr(0, message.find(": ")));
    if (option == nullptr) return message;
    std::string name = option->get_name();
    size_t given = option->results().size();
    int least = option->get_items_expected_min(), most = option->get_items_expected_max();
    if (given == 0) {
        std::string word = valueName(*option);
        return name + ": no value given" + (word.empty() ? "" : "; it takes " + word);
    }
    // A list of 2^16 and more (diff --table's inputs) takes as many as given.
    std::string takes = least == most         ? std::to_string(least)
                        : most >= (1 << 16)   ? "at least " + std::to_string(least)
                                              : std::to_string(least) + " to " + std::to_string(most);
    return name + ": " + std::to_string(given) + (given == 1 ? " value" : " values") +
           " given; it takes " + takes;
}

// "Could not convert: --json = abc": a value given to a flag.
std::string conversionMessage(const CLI::App& command, const CLI::ParseError& error) {
    std::string message = error.what();
    size_t start = message.find(": "), equals = message.find(" = ");
    if (start == std::string::npos || equals == std::string::npos || equals < start) return message;
    const CLI::Option* option = command.get_option_no_throw(message.substr(start + 2, equals - start - 2));
    if (option == nullptr) return message;
    std::string value = quotedText(message.substr(equals + 3));
    if (option->get_items_expected_max() == 0) {
        return option->get_name() + ": a flag takes no value; " + value + " given";
    }
    return option->get_name() + ": " + value + " is not a value it takes";
}

// The parser's complaint in the tool's words. A misspelt option comes first,
// whatever the parser found: the option the user meant is often the one it
// calls missing.
std::string parseMessage(const CLI::App& command, const CLI::ParseError& error) {
    std::vector<std::string> extras = command.remaining();
    for (const std::string& extra : extras) {
        if (extra.size() < 2 || extra[0] != '-') continue;
        std::string name = extra.substr(0, extra.find('='));
        return "unknown option " + quotedText(name) + didYouMean(name, optionNames(command));
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        return (extras.size() == 1 ? "unexpected argument " : "unexpected arguments ") +
               quotedText(joined(extras), 80);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) return countMessage(command, error);
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        return conversionMessage(command, error);
    }
    std::vector<std::string> commands = commandNames(command);
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && !commands.empty() &&
        command.get_subcommands().empty()) {
        return "no command given; the commands are " + joined(commands);
    }
    // Its sentences start with a capital ("Could not convert"); ours do not.
    std::string message = error.what();
    if (message.size() > 1 && isupper(static_cast<unsigned char>(message[0])) &&
        islower(static_cast<unsigned char>(message[1]))) {
        message[0] = static_cast<char>(tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

// The tool's own documents, made from the command table: `--man [FILE]`,
// `--markdown [FILE]`, `--completion bash [FILE]`. Not in --help: the
// build runs them.
bool writeDocument(const CLI::App& app, const Commands& commands, int argc,
                   const char* const argv[], ToolIo& io) {
    std::string option = argc > 1 ? argv[1] : "";
    if (option == "--man" && argc <= 3) {
        writeOutput(argc == 3 ? argv[2] : "-", manPage(app, commands), false, io);
        return true;
    }
    if (option == "--markdown" && argc <= 3) {
        writeOutput(argc == 3 ? argv[2] : "-", markdownReference(app, commands), false, io);
        return true;
    }
    if (option == "--completion" && argc >= 3 && argc <= 4) {
        if (std::string(argv[2]) != "bash") {
            throw badInput("--completion: " + quotedText(argv[2]) + " is not a shell it writes; "
                           "it writes bash");
        }
        writeOutput(argc == 4 ? argv[3] : "-", bashCompletion(app), false, io);
        return true;
    }
    return false;
}

// No option takes the empty text: a value a script left empty (a variable
// never set) is refused naming its option, before any file is opened.
void refuseEmptyValues(CLI::App& command) {
    for (CLI::Option* option : command.get_options()) {
        if (option->get_items_expected_max() > 0) option->check(nonEmpty());
    }
    for (CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
        refuseEmptyValues(*sub);
    }
}

// Before the commands are added, which take over the help and version
// flags.
CLI::App& toolApp(CLI::App& app) {
    app.require_subcommand(1);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", "ambrix-ir " AMBRIX_IR_VERSION, "print the version and exit");
    return app;
}

int runCommand(int argc, const char* const argv[], ToolIo& io) {
    CommandTable table(io);
    CLI::App& app = table.app;
    const Commands& commands = table.commands;
    try {
        if (writeDocument(app, commands, argc, argv, io)) return kExitOk;
    } catch (const ToolError& error) {
        say(io, error.what());
        return error.status();
    }
    if (!knownCommands(app, argc, argv, io)) return kExitBadInput;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            app.exit(error, io.out, io.err);  // --help, --version
            return kExitOk;
        }
        CLI::App* command = chosenCommand(app);
        io.command = commandPath(*command);
        std::string help = io.command.empty() ? "ambrix-ir --help" : "ambrix-ir " + io.command + " --help";
        say(io, parseMessage(*command, error) + "\nsee " + help);
        return kExitBadInput;
    }
    io.command = commandPath(*chosenCommand(app));
    try {
        commands.runChosen();
    } catch (const ToolError& error) {
        // No message: the command's output already says it all (blocks or traces
        // that differ).
        if (*error.what() != '\0') say(io, error.what());
        return error.status();
    } catch (const std::exception& error) {
        say(io, error.what());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace

CommandTable::CommandTable(ToolIo& io)
    : app("ambrix-ir: see, compare, build and apply IR configuration blocks, from the same "
          "tables as the library.",
          "ambrix-ir"),
      commands(toolApp(app), io,
               {kDoneStatus,
                {kExitHubFailed, "a hub exchange failed (diff and trace diff: they differ)"},
                kBadInputStatus}) {
    for (auto addGroup : kCommandGroups) addGroup(commands);
    refuseEmptyValues(app);
    // Set after the commands: a command would inherit it, and it speaks of
    // the tool as a whole.
    app.footer(kFooter);
}

int runTool(int argc, const char* const argv[], ToolIo& io) {
    int status = runCommand(argc, argv, io);
    // Output lost on the way (a full disk, a closed descriptor) fails the
    // command, whatever it said before.
    try {
        checkOutput(io);
    } catch (const ToolError& error) {
        say(io, error.what());
        return kExitBadInput;
    }
    return status;
}

}  // namespace ambrix_ir
