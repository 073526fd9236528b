/*
 * Replaces angle brackets, ampersands and double quotes with XML entities in a single pass, so an
 * added ampersand is not escaped again.
 */
#include "show/xml_text.h"

namespace ambrix_ir {

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace ambrix_ir
