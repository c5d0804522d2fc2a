// The decoded form of one image table entry, shared by every copy of the entry: decoded lazily,
// at most once, on whichever thread asks first. The image is an ARGB software image with the
// entry's frames stacked top to bottom, safe to read from any thread.
#pragma once

#include "skin/model/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <mutex>

namespace halvek::drums::skin
{
class DecodedArt
{
public:
    // The entry's frame-stacked image, decoding it on first use; null when the file cannot be read
    // or decoded (tried once until released). Blocks while another thread decodes the same entry.
    static juce::Image image (const Art& entry);

    // Whether the entry holds a finished decode attempt; false, without waiting, while another
    // thread holds the entry.
    static bool isDecoded (const Art& entry);

    // Guards pixels and decoded, and serialises decoding of this entry.
    std::mutex mutex;
    juce::Image pixels;
    bool decoded = false;
};

// The frames of the source cut from a horizontal or vertical strip and stacked top to bottom in
// an ARGB software image; null when the source is null or a frame would be under one pixel. A
// vertical ARGB software strip of exact height is answered as it is.
juce::Image stackFrames (const juce::Image& source, int frames, bool horizontal);
} // namespace halvek::drums::skin
