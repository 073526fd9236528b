#include <unistd.h>

#include <iostream>

#include "tool.h"

int main(int argc, char* argv[]) {
    // Standard output through a buffer that keeps the reason a write failed.
    ambrix_ir::DescriptorOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    ambrix_ir::ToolIo io{std::cin, out, std::cerr, ambrix_ir::colourWanted(STDOUT_FILENO),
                         isatty(STDOUT_FILENO) == 1, &output, ""};
    return ambrix_ir::runTool(argc, argv, io);
}
