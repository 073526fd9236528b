/*
 * Converts between duration text and whole nanoseconds, using integer arithmetic throughout so
 * that no floating-point rounding enters. Parsing splits the text into number and unit, then adds
 * up the whole and fractional parts under the caller's bounds. Both directions share one unit
 * table, and formatting also words the bounds in the error messages.
 */
#include "durations.h"

#include <ctype.h>

#include <iterator>

#include "errors.h"
#include "numbers.h"

namespace ambrix_ir {

namespace {

struct Unit {
    const char* name;
    int64_t nanoseconds;
};

// Must stay in ascending order: formatDuration walks it backwards to find the largest unit that
// fits.
constexpr Unit kUnits[] = {
    {"us", 1000}, {"ms", 1000000}, {"s", 1000000000}, {"m", 60000000000}, {"h", 3600000000000},
};

std::string unitList() { return "us, ms, s, m or h"; }

}  // namespace

int64_t parseDuration(const std::string& option, const std::string& text, int64_t least,
                      int64_t most) {
    std::string quoted = option + " " + quotedText(text, 40);
    size_t digits = 0;
    // The cast matters because isdigit is undefined for negative char values. A sign or space ends
    // the scan, so "-5s" has no number and is refused.
    while (digits < text.size() && (isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.')) {
        ++digits;
    }
    std::string number = text.substr(0, digits), unitName = text.substr(digits);
    size_t point = number.find('.');
    // Looks for a second point after the first. "5." and ".5" pass, while "." and "1.2.3" do not.
    bool wellFormed = !number.empty() && number != "." && number.find('.', point == std::string::npos ? number.size() : point + 1) == std::string::npos;
    if (!wellFormed) {
        throw badInput(quoted + ": a duration is a number and its unit (" + unitList() +
                       "), such as 100ms or 1.5s");
    }
    if (unitName.empty()) {
        throw badInput(quoted + ": the duration has no unit; say " + number + "ms or " + number +
                       "s (units: " + unitList() + ")");
    }
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
        if (unitName == candidate.name) unit = &candidate;
    }
    if (unit == nullptr) {
        throw badInput(quoted + ": " + quotedText(unitName, 20) + " is not a unit; the units are " +
                       unitList());
    }
    // Whole and fractional parts apart, so that 0.1s is exactly 100ms.
    std::string whole = number.substr(0, point), fraction = point == std::string::npos ? "" : number.substr(point + 1);
    int64_t units = 0;
    for (char digit : whole) {
        units = units * 10 + (digit - '0');
        // Checked at every digit so that neither the next step nor the multiplication below can
        // overflow. With a limit of one minute, "61s" reaches 61 > 60 and stops.
        if (units > most / unit->nanoseconds) throw badInput(quoted + ": longer than " + formatDuration(most));
    }
    int64_t value = units * unit->nanoseconds;
    int64_t scale = unit->nanoseconds;
    for (char digit : fraction) {
        // Each digit is worth a tenth of the one before: 1.5s adds 5 * 100000000 to 1000000000.
        // Once the scale reaches 0, only zeros may follow.
        scale /= 10;
        if (scale == 0) {
            if (digit != '0') throw badInput(quoted + ": finer than a nanosecond");
            continue;
        }
        value += (digit - '0') * scale;
    }
    if (value < least) throw badInput(quoted + ": shorter than " + formatDuration(least));
    // The fraction can still pass the limit: 60.5s against one minute gets through the check on
    // whole units.
    if (value > most) throw badInput(quoted + ": longer than " + formatDuration(most));
    return value;
}

std::string formatDuration(int64_t nanoseconds) {
    for (size_t i = std::size(kUnits); i-- > 0;) {
        // Zero divides evenly by every unit and would print as "0h", so it falls through to "0ns".
        // 90000000000 is not a whole number of minutes and becomes "90s".
        if (nanoseconds != 0 && nanoseconds % kUnits[i].nanoseconds == 0) {
            return std::to_string(nanoseconds / kUnits[i].nanoseconds) + kUnits[i].name;
        }
    }
    return std::to_string(nanoseconds) + "ns";
}

}  // namespace ambrix_ir
