// Text inside the tool's SVG pictures: a title or label must stay
// well-formed XML whatever it says.
#pragma once

#include <string>

namespace ambrix_ir {

std::string xmlEscaped(const std::string& text);

}  // namespace ambrix_ir
