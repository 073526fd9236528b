#include "serve/shown_input.h"

namespace ambrix_ir::serve {

std::string shownInput(std::string_view text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string shown;
    for (char c : text.substr(0, kMostShown)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            shown += std::string{'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
        } else {
            shown += c;
        }
    }
    if (text.size() > kMostShown) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace ambrix_ir::serve
