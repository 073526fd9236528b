/*
 * Hashes bytes with libcrypto's EVP_Digest and spells the digest in hex, or gives nullopt when the
 * library is not built in or the call fails.
 */
#include "digest.h"

#ifdef AMBRIX_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#endif

namespace ambrix_ir {

std::optional<std::string> sha256Hex(std::string_view bytes) {
#ifdef AMBRIX_HAVE_LIBCRYPTO
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // The high half goes first: 0x4f becomes "4f".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
#else
    (void)bytes;
    return std::nullopt;
#endif
}

}  // namespace ambrix_ir
