// The Kit Manager's pictures of the two product kits: a large one (1000 x 630) for the page
// background and a tile one (520 x 306) for the tiles and the wanted kit's card. They are held in
// the program and decoded on a thread of their own while a page shows them (about 5 MB decoded,
// dropped again once no page holds them); the page only asks whether they are ready and never
// waits. Message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace kiru
{
struct KitPictures
{
    std::map<juce::String, juce::Image> large, tile;
};

enum class PictureSize
{
    large,
    tile,
};

// Null until the decoding has finished; the first call (after a drop) starts it. A picture that
// failed to decode is an invalid image.
const KitPictures* kitPictures();
// A page that shows the pictures holds them (true) and lets go (false) when it hides.
void holdKitPictures (bool hold);
// Drops the decoded pictures while no page holds them (a decoding still running is left to finish
// and dropped at a later call).
void dropUnheldKitPictures();
// An invalid image while the pictures are not ready or for a kit without pictures.
juce::Image pictureFor (PictureSize which, const juce::String& kit);
// Draws the image to cover the area (scaled until it covers it, centred, the overflow cut off),
// clipped to the area with its two top corners rounded; nothing for an invalid image.
void drawPicture (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float corner,
                  float opacity);
// Where the image lands when drawn to cover the area.
juce::Rectangle<float> coverPlacement (juce::Rectangle<float> imageBounds, juce::Rectangle<float> area);
} // namespace kiru
