// Fuzzes the art path after the file is read: the header size check, the PNG and JPEG decoders
// for what passes it, and the cutting of frames. The first byte gives the frame count and direction.
#include "skin/art/DecodedArt.h"
#include "skin/art/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view bytes (reinterpret_cast<const char*> (data) + 1, size - 1);
    const auto decoded = halvek::drums::skin::decodeImageBytes (bytes);
    const int frames = data[0] & 0x3f;
    const auto stacked = halvek::drums::skin::stackFrames (decoded, frames, (data[0] & 0x40) != 0);
    if (stacked.isValid() && stacked.getFormat() != juce::Image::ARGB)
        __builtin_trap();
    return 0;
}
