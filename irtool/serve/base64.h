// Base64 (RFC 4648, with padding), the form a file takes inside a JSON upload.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <string_view>

namespace ambrix_ir::serve {

// Base64 text decoded as it comes, a character at a time, onto `bytes`.
class Base64Decoder {
public:
    explicit Base64Decoder(std::string& bytes) : bytes_(bytes) {}
    // false for a character that cannot come here.
    bool take(char c);
    // false for text that does not end here: a bad length, or bits left over.
    bool finish() const;

private:
    std::string& bytes_;
    size_t count_ = 0;
    size_t padding_ = 0;
    unsigned bits_ = 0;
    int held_ = 0;
};

// nullopt for text that is not base64: a stray character, a bad length or padding.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace ambrix_ir::serve
