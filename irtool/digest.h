// SHA-256 of what a verdict checked, from libcrypto where the build has it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambrix_ir {

// Lower-case hex; nullopt in a build without libcrypto.
std::optional<std::string> sha256Hex(std::string_view bytes);

}  // namespace ambrix_ir
