// Base64 (RFC 4648, with padding), the form a file takes inside a JSON upload.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambrix_ir::serve {

// nullopt for text that is not base64: a stray character, a bad length or padding.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace ambrix_ir::serve
