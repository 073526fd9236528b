// What the tool's documents say beyond its command table: the environment
// variables the tool, the simulated hub and the recorder read, examples of
// command lines, and where to read on. The man page and the markdown
// reference are written from these (command_docs.h); a test holds every
// example to the command table and every variable read in the tree to the
// table of variables.
#pragma once

#include <vector>

namespace ambrix_ir {

struct EnvironmentVariable {
    const char* name;    // "AMBRIX_SIM_STATE"
    const char* readBy;  // "the simulated hub"
    const char* meaning;
};

// Every variable read, by who reads it: the tool, then the simulated hub,
// then the recorder.
const std::vector<EnvironmentVariable>& environmentVariables();

struct CommandExample {
    const char* what;     // "Show a block of the kovish hub, field by field"
    const char* command;  // "ambrix-ir decode block.bin --hub kovish", words apart by a space;
                          // VAR=VALUE words before the tool's name set its environment
};

// In the order of the command table; the man page keeps those whose command
// the build has.
const std::vector<CommandExample>& commandExamples();

struct Reference {
    const char* name;     // "xxd", "docs/traces.md"
    const char* section;  // a man page's section, "1"; "" for a document of the tree
    const char* why;
};

const std::vector<Reference>& references();

}  // namespace ambrix_ir
