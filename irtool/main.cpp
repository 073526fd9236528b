#include <unistd.h>

#include <iostream>

#include "tool.h"

int main(int argc, char* argv[]) {
    ambrix_ir::ToolIo io{std::cin, std::cout, std::cerr, ambrix_ir::colourWanted(STDOUT_FILENO),
                         isatty(STDOUT_FILENO) == 1};
    return ambrix_ir::runTool(argc, argv, io);
}
