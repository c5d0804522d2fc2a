// SHA-256 through libsodium, which the seal already links.
#include "content/downloads/PartDigest.h"

#include <sodium.h>

#include <stdexcept>

namespace halvek::drums::content
{
std::string sha256Hex (std::string_view bytes)
{
    // Idempotent and thread-safe; libsodium asks for it before any of its functions.
    if (sodium_init() < 0)
        throw std::runtime_error ("libsodium cannot start");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve (2 * sizeof digest);
    for (const auto byte : digest)
    {
        hex.push_back (digits[byte >> 4]);
        hex.push_back (digits[byte & 15]);
    }
    return hex;
}
} // namespace halvek::drums::content
