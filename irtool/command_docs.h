// What is written about the tool from its own command table: the names of
// its commands, its man page, its reference in markdown and its bash
// completion. The build makes the man page and the completion with the
// tool, and a test holds the reference in the tree to what the tool writes,
// so they list what the tool takes.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "doc_tables.h"

namespace ambrix_ir {

// The examples of command lines whose command `tool` has, in their order.
std::vector<CommandExample> documentedExamples(const CLI::App& tool);

// The word an option's value is shown as: "LAYOUT" of "LAYOUT:{packed,aligned}".
std::string valueName(const CLI::Option& option);

// The commands directly under `parent`, in the table's order.
std::vector<std::string> commandNames(const CLI::App& parent);

// "decode", "trace show"; "" for the tool itself.
std::string commandPath(const CLI::App& command);

// ambrix-ir(1), in man's roff.
std::string manPage(const CLI::App& tool, const Commands& commands);

// The command reference: every command, its options and its exit statuses.
std::string markdownReference(const CLI::App& tool, const Commands& commands);

// A bash completion function for every command, option and choice.
std::string bashCompletion(const CLI::App& tool);

}  // namespace ambrix_ir
