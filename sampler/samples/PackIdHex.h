// The text form of a sample pack's 16-byte pack id: 32 lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace halvek::sampler
{
std::string packIdHex (std::span<const std::uint8_t, 16> packId);
} // namespace halvek::sampler
