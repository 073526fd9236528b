// Durations on the command line: a number and its unit, "100ms", "1.5s",
// "2m". No unit is a mistake, not seconds: "--every 100" is refused.
#pragma once

#include <stdint.h>

#include <string>

namespace ambrix_ir {

// Nanoseconds, or throws a bad-input error that names the option and says
// what was wrong. `least` and `most` bound the result.
int64_t parseDuration(const std::string& option, const std::string& text, int64_t least,
                      int64_t most);

// "100ms", "1.5s", "2m": the shortest exact form.
std::string formatDuration(int64_t nanoseconds);

}  // namespace ambrix_ir
