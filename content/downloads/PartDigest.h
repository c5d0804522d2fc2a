// The SHA-256 of a part's bytes as 64 lower-case hexadecimal digits: the id the catalogue gives it.
#pragma once

#include <string>
#include <string_view>

namespace halvek::drums::content
{
std::string sha256Hex (std::string_view bytes);
} // namespace halvek::drums::content
