/*
 * Copies the input byte by byte, escaping control bytes, and stops before the first byte whose
 * shown form would pass the cap.
 */
#include "serve/shown_input.h"

namespace ambrix_ir::serve {

std::string shownInput(std::string_view text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string shown;
    size_t taken = 0;
    for (; taken < text.size(); ++taken) {
        auto byte = static_cast<unsigned char>(text[taken]);
        bool control = byte < 0x20 || byte == 0x7f;
        // Tested before appending, so no escape is split: 100 DEL bytes give 25 escapes, then the
        // count.
        if (shown.size() + (control ? 4 : 1) > kMostShown) break;
        if (control) {
            shown += std::string{'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
        } else {
            shown += text[taken];
        }
    }
    if (taken < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace ambrix_ir::serve
