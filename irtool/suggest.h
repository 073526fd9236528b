// "Did you mean": the known name a misspelt one was meant to be, taken from
// the same list that says which names are real.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ambrix_ir {

// The name of `known` nearest to `typed` by edit distance (a letter added,
// dropped, changed, or two neighbours swapped; case ignored), if it is near
// enough to be a slip: at most one edit per three letters typed, at least
// one from three letters on. The first of equally near names; empty when
// none is near.
std::string nearestName(std::string_view typed, const std::vector<std::string>& known);

// "; did you mean mSwipeCount?" for a near name, else "".
std::string didYouMean(std::string_view typed, const std::vector<std::string>& known);

}  // namespace ambrix_ir
