// A trace named on serve's command line, mapped read-only and read in
// place: a million exchanges are not copied. Another process may cut the
// file shorter meanwhile; a read past its new end, which the kernel would
// answer with SIGBUS, reads zeros instead and marks the file cut, and every
// reader of the session's files asks after that before it answers.
#pragma once

#include <string>
#include <vector>

#include "file_store.h"

namespace ambrix_ir::serve {

// The file at `path`, a regular one; bad input naming it otherwise.
FileBytes mapFile(const std::string& path);

// Whether `bytes` are a mapped file's that was cut shorter since.
bool wasCut(const FileBytes& bytes);

// How many mapped files were found cut so far: the same before and after
// a request, and no read of it met a cut.
unsigned cutsSoFar();

// The paths of the mapped files found cut.
std::vector<std::string> cutFiles();

// What a refusal says of a file found cut.
std::string cutMessage(const std::string& name);

}  // namespace ambrix_ir::serve
