// The text form of a pack id, first byte first, high nibble first.
#include "sampler/samples/PackIdHex.h"

namespace halvek::sampler
{
std::string packIdHex (std::span<const std::uint8_t, 16> packId)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve (32);
    for (const auto byte : packId)
    {
        text.push_back (digits[byte >> 4]);
        text.push_back (digits[byte & 15]);
    }
    return text;
}
} // namespace halvek::sampler
