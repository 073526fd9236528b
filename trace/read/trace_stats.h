// A trace summed up for a bug report: per node and request how many, how
// many failed and with which errno, how long they took; the busiest second,
// the firmware versions seen, and the few lines a report should carry.
#pragma once

#include <ostream>
#include <string>

#include "core/exit_status.h"

namespace trace {

int runTraceStats(const std::string& path, bool json, std::ostream& out, std::ostream& err);

}  // namespace trace
