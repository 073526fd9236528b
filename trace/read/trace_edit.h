// Editing traces into fixtures: a range of exchanges cut out, traces of
// several processes merged on one time base, a hand-edited trace numbered
// again. Each reads its input as a stream of lines and writes the lines it
// keeps as they were, changing only the numbers it must (seq, and for a
// merge t_us and tid), so whatever else a line says stays.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/exit_status.h"

namespace trace {

// The exchanges #from to #to (inclusive) under the trace's own header,
// numbered from 1; `to` UINT64_MAX for the end. A range the trace does not
// hold is bad input.
int cutTrace(const std::string& path, uint64_t from, uint64_t to, std::ostream& out, std::ostream& err);

// The traces' exchanges in the order they happened, on the time base of
// the one that started first (its header leads). Every trace must name the
// same clock and come from the same tables. Lines that name their process
// keep it, so each process keeps its own lanes; a thread that two
// recordings share (in one process, or in traces that name none) is given
// a new number in the later one, while the cuts of one recording (the same
// boot, process and start) keep their threads whole. Traces of two boots
// are refused, their monotonic clocks being no one time base, unless
// `sideBySide`: then each boot's traces count from the start of its
// earliest. A trace that names no boot is said, and taken to be of the
// first trace's.
int mergeTraces(const std::vector<std::string>& paths, bool sideBySide, std::ostream& out, std::ostream& err);

// From version 3 each says in the header what it made: a cut the file and
// range it was cut from, a merge the traces it joined, a renumber that it
// renumbered.
//
// Every event line numbered again from 1 in file order, after lines were
// deleted or moved by hand. Blank lines go; a torn last line goes and is
// said, as every reader says it; time that goes back in that order is said.
int renumberTrace(const std::string& path, std::ostream& out, std::ostream& err);

// Checks that what an edit wrote reads as a trace: the first bad line, or "".
std::string checkEdited(const std::string& path);

}  // namespace trace
