// Decoding PNG and JPEG art with libpng and libjpeg directly, with their errors caught. JUCE 7's
// loaders return from the libraries' fatal-error handlers, which the system libraries do not
// allow: a damaged file then crashes the process instead of failing to decode.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string_view>

namespace halvek::drums::skin
{
// A premultiplied ARGB software image of the PNG or JPEG bytes; null for anything else, for
// damaged bytes, and for pictures beyond the size caps of ImageHeader.h.
juce::Image decodeImageBytes (std::string_view bytes);
} // namespace halvek::drums::skin
