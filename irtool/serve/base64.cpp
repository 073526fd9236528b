#include "serve/base64.h"

namespace ambrix_ir::serve {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool Base64Decoder::take(char c) {
    ++count_;
    // Padding ends the text: two '=' at most, and nothing after them.
    if (c == '=') return ++padding_ <= 2;
    int value = sextet(c);
    if (value < 0 || padding_ != 0) return false;
    bits_ = ((bits_ << 6) | static_cast<unsigned>(value)) & 0xffffff;
    held_ += 6;
    if (held_ >= 8) {
        held_ -= 8;
        bytes_ += static_cast<char>((bits_ >> held_) & 0xff);
    }
    return true;
}

bool Base64Decoder::finish() const {
    // The bits a padded end leaves over must be zero, so that one text
    // decodes to one string of bytes.
    return count_ % 4 == 0 && (bits_ & ((1u << held_) - 1)) == 0;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    Base64Decoder decoder(bytes);
    for (char c : text) {
        if (!decoder.take(c)) return std::nullopt;
    }
    if (!decoder.finish()) return std::nullopt;
    return bytes;
}

}  // namespace ambrix_ir::serve
