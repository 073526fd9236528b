// When a picture or a report says it was made. SOURCE_DATE_EPOCH, when set,
// stands for now, so that a test, or a build that keeps its outputs, gets
// the same bytes from every run.
#pragma once

#include <time.h>

#include <string>

namespace ambrix_ir {

// SOURCE_DATE_EPOCH's seconds since 1970 when it is set, else now. One that
// is not a whole number of seconds is bad input.
time_t reportTime();

// "2027-01-04 15:20:05 UTC".
std::string utcText(time_t when);

}  // namespace ambrix_ir
