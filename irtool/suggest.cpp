#include "suggest.h"

#include <ctype.h>

#include <algorithm>

namespace ambrix_ir {

namespace {

char folded(char c) {
    return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

// Optimal string alignment distance: a swap of neighbours counts as one
// edit, as the slip it usually is ("kovsih").
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t change = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
                folded(a[i - 2]) == folded(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string nearestName(std::string_view typed, const std::vector<std::string>& known) {
    // Longer input than any name holds is no slip; it also bounds the work.
    constexpr size_t kLongestName = 64;
    if (typed.empty() || typed.size() > kLongestName) return "";
    // A one-letter option is one edit from every other: no guess there.
    size_t allowed = typed.size() < 3 ? 0 : std::max<size_t>(1, typed.size() / 3);
    std::string nearest;
    size_t best = allowed + 1;
    for (const std::string& name : known) {
        size_t distance = editDistance(typed, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

std::string didYouMean(std::string_view typed, const std::vector<std::string>& known) {
    std::string nearest = nearestName(typed, known);
    return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

}  // namespace ambrix_ir
