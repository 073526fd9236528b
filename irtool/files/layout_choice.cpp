/*
 * Picks a version's layout from --hub first, then --layout, then the sole layout its hubs agree
 * on; with no option and more than one layout left, it throws.
 */
#include "files/layout_choice.h"

#include <vector>

#include "errors.h"
#include "names.h"

namespace ambrix_ir {

std::optional<TuningLayout> chooseLayout(int version, const LayoutOptions& options,
                                         const std::string& subject) {
    if (!isKnownVersion(version)) return std::nullopt;
    if (!options.hub.empty()) return layoutFor(version, hubKindNamed(options.hub));
    std::vector<TuningLayout> possible;
    for (HubKind kind : kHubKinds) {
        TuningLayout layout = layoutFor(version, kind);
        // A layout equal to the first is dropped, so hubs that agree leave one entry, and a size
        // of 1 below means the version is unambiguous.
        if (possible.empty() || possible.front() != layout) possible.push_back(layout);
    }
    if (!options.layout.empty()) {
        // The dereference needs options.layout to be a name layoutNamed knows.
        TuningLayout chosen = *layoutNamed(options.layout);
        for (TuningLayout layout : possible) {
            if (layout == chosen) return chosen;
        }
        throw badInput(subject + ": version " + std::to_string(version) + " has the " +
                       layoutName(possible.front()) + " layout only, not " + options.layout);
    }
    if (possible.size() == 1) return possible.front();
    throw badInput(subject + ": a version " + std::to_string(version) +
                   " block needs --layout packed (the " + hubsOfLayout(TuningLayout::Packed) +
                   " layout) or --layout aligned (the " + hubsOfLayout(TuningLayout::Aligned) +
                   " layout), or --hub");
}

}  // namespace ambrix_ir
