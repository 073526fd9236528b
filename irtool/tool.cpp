#include "tool.h"

#include <exception>
#include <ostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "errors.h"
#include "numbers.h"

namespace ambrix_ir {

namespace {

// Every group of commands, in the order --help lists them.
void (*const kCommandGroups[])(Commands&) = {
    addBlockCommands,
    addLayoutCommands,
    addHubCommands,
    addTraceCommands,
};

const char kFooter[] =
    "Block files are 255 raw bytes or a hex dump of them: plain hex (any white space, commas "
    "and 0x allowed), xxd output, hexdump -C output, or this tool's own hex (--hex). Every "
    "command says which form it read. - is standard input or output.\n\n"
    "Tuning files: see ambrix-ir encode --help. A member a tuning file leaves out keeps the "
    "base block's value.\n\n"
    "Traces: see ambrix-ir trace --help.\n\n"
    "Exit status: 0 done, 1 a hub exchange failed (diff and trace diff: they differ), 2 bad "
    "usage or bad input. On an error "
    "nothing is written. Colour only on a terminal, and never with NO_COLOR set.";

// Each line of a message on its own line, led by the tool's name.
void report(std::ostream& err, const std::string& message) {
    size_t start = 0;
    while (start <= message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        err << "ambrix-ir: " << message.substr(start, end - start) << "\n";
        start = end + 1;
    }
}

std::string chosenCommand(const CLI::App& app) {
    std::string name;
    for (const CLI::App* command = &app;;) {
        auto chosen = command->get_subcommands();
        if (chosen.empty()) return name;
        command = chosen.front();
        name += " " + command->get_name();
    }
}

int runCommand(int argc, const char* const argv[], ToolIo& io) {
    CLI::App app("ambrix-ir: see, compare, build and apply IR configuration blocks, from the "
                 "same tables as the library.",
                 "ambrix-ir");
    app.footer(kFooter);
    app.require_subcommand(1);
    Commands commands(app, io);
    for (auto addGroup : kCommandGroups) addGroup(commands);
    std::string names;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
        known = known || (argc > 1 && command->get_name() == argv[1]);
    }
    if (argc > 1 && argv[1][0] != '-' && !known) {
        report(io.err, "unknown command " + quotedText(argv[1]) + "; the commands are " + names);
        return kExitBadInput;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            app.exit(error, io.out, io.err);  // --help
            return kExitOk;
        }
        std::string command = chosenCommand(app);
        report(io.err, command.empty() ? error.what() : command.substr(1) + ": " + error.what());
        io.err << "(ambrix-ir" << command << " --help tells the usage)\n";
        return kExitBadInput;
    }
    try {
        commands.runChosen();
    } catch (const ToolError& error) {
        // No message: the command's output already says it all (blocks or traces
        // that differ).
        if (*error.what() != '\0') report(io.err, error.what());
        return error.status();
    } catch (const std::exception& error) {
        report(io.err, error.what());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace

int runTool(int argc, const char* const argv[], ToolIo& io) {
    int status = runCommand(argc, argv, io);
    // Output lost on the way (a full disk, a closed descriptor) fails the
    // command, whatever it said before.
    try {
        checkOutput(io);
    } catch (const ToolError& error) {
        report(io.err, error.what());
        return kExitBadInput;
    }
    return status;
}

}  // namespace ambrix_ir
