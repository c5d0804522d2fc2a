// The decoded form of one image table entry, shared by every copy of the entry: decoded lazily,
// at most once, on whichever thread asks first. The image is an ARGB software image with the
// entry's frames stacked top to bottom, safe to read from any thread. Art finer than the windows
// draw it is held at a whole fraction of its density (a 2x strip at 1x where every window draws at
// scale 1): a quarter of the pixels, drawn pixel for pixel the same.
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
    // The same, with the held pixels per canvas unit (the entry's scale over its reduction).
    static juce::Image image (const Art& entry, int& density);
    // The entry at the file's own density whatever is held (decoded again, not kept, when the
    // held pixels are reduced): for art read pixel by pixel rather than drawn.
    static juce::Image fullImage (const Art& entry);

    // The physical scale the windows draw at (the largest among them); 0, the start, holds all art
    // at its full density. Read by every decode; callers bring held art to it (image() does).
    static void setDrawScale (float physicalScale);
    static float drawScale();
    // The whole reduction of art of that density drawn at that physical scale: the divisor of the
    // density that leaves exactly the drawn scale (a 2x strip drawn at 1); else, and for 0, 1.
    static int reductionFor (int density, float physicalScale);

    // Whether the entry holds a finished decode attempt; false, without waiting, while another
    // thread holds the entry.
    static bool isDecoded (const Art& entry);

    // Guards pixels and decoded, and serialises decoding of this entry.
    std::mutex mutex;
    juce::Image pixels;
    bool decoded = false;
    int reduction = 1; // the file's pixels per held pixel along each axis
};

// The frames of the source cut from a horizontal or vertical strip and stacked top to bottom in
// an ARGB software image; null when the source is null or a frame would be under one pixel. A
// vertical ARGB software strip of exact height is answered as it is.
juce::Image stackFrames (const juce::Image& source, int frames, bool horizontal);

// Each frame of a stacked strip area-averaged to 1/factor of its width and height; the strip as
// it is when the factor is 1 or a frame's sides are not whole multiples of it.
juce::Image reduceFrames (const juce::Image& stacked, int frames, int factor);
} // namespace halvek::drums::skin
