// The reader's two commands for the test scripts:
//   trace_cli show [--json] FILE
//   trace_cli diff [--json] [--per-thread] A B
// Exit status as the reader's: 0 agree, 1 part, 2 bad input.
#include <iostream>
#include <string>
#include <vector>

#include "trace/trace_view.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool json = false;
    bool perThread = false;
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") json = true;
        else if (args[i] == "--per-thread") perThread = true;
        else files.push_back(args[i]);
    }
    if (!args.empty() && args[0] == "show" && files.size() == 1) {
        return trace::runTraceShow(files[0], json, std::cout, std::cerr);
    }
    if (!args.empty() && args[0] == "diff" && files.size() == 2) {
        return trace::runTraceDiff(files[0], files[1], json, perThread, std::cout, std::cerr);
    }
    std::cerr << "usage: trace_cli show [--json] FILE | diff [--json] [--per-thread] A B\n";
    return trace::kBadTraceInput;
}
