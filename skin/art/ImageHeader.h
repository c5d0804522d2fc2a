// The pixel size an image file claims in its header, read before any decoder sees the bytes, so
// that a small file claiming a huge picture is refused instead of allocated.
#pragma once

#include <optional>
#include <string_view>

namespace halvek::drums::skin
{
// Art larger than this on a side, or in pixels, is refused.
inline constexpr int maxArtSide = 32768;
inline constexpr long long maxArtPixels = 1ll << 25;

struct ImageSize
{
    int width = 0;
    int height = 0;
};

// The size in a PNG (IHDR) or JPEG (first start-of-frame marker) header; nothing for other
// formats or damaged bytes.
std::optional<ImageSize> readImageSize (std::string_view bytes);

// Whether the bytes are a PNG or JPEG whose claimed size is within the caps above.
bool imageSizeAllowed (std::string_view bytes);
} // namespace halvek::drums::skin
