/*
 * Picks the time a report carries, from the environment or the clock, and writes a time as UTC
 * text.
 */
#include "report_time.h"

#include <stdlib.h>

#include <optional>

#include "errors.h"
#include "numbers.h"

namespace ambrix_ir {

time_t reportTime() {
    const char* fixed = getenv("SOURCE_DATE_EPOCH");
    // A variable set to the empty string counts as not set.
    if (fixed == nullptr || fixed[0] == '\0') return time(nullptr);
    std::string text = fixed;
    // The digit test refuses the 0x form, which parseNumber alone would accept.
    std::optional<int64_t> seconds = text.find_first_not_of("0123456789") == std::string::npos
                                         ? parseNumber(text)
                                         : std::nullopt;
    if (!seconds) {
        throw badInput("SOURCE_DATE_EPOCH=" + quotedText(text, 40) +
                       ": not a whole number of seconds since 1970-01-01 00:00:00 UTC");
    }
    return static_cast<time_t>(*seconds);
}

std::string utcText(time_t when) {
    tm parts{};
    char text[64];
    // gmtime_r fails when the year does not fit an int, as it would for 2^63 - 1 seconds; the
    // plain count is shown then.
    if (gmtime_r(&when, &parts) == nullptr ||
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
        return std::to_string(static_cast<long long>(when)) + " s since 1970";
    }
    return text;
}

}  // namespace ambrix_ir
