// Decoding the kit pictures in the background, and drawing them.
#include "content/kitmanager/KitPictures.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace kiru
{
// An array declared without a bound has no sizeof here, so each picture's length comes as a
// constant of its own beside it.
extern const unsigned char kitPictureTeskGrande_large[], kitPictureTeskGrande_tile[];
extern const unsigned char kitPictureTeskGroove_large[], kitPictureTeskGroove_tile[];
extern const std::size_t kitPictureTeskGrande_largeSize, kitPictureTeskGrande_tileSize;
extern const std::size_t kitPictureTeskGroove_largeSize, kitPictureTeskGroove_tileSize;

namespace
{
juce::Image decode (const unsigned char* bytes, std::size_t size)
{
    // A picture that does not decode stays invalid: the page draws without it.
    return juce::ImageFileFormat::loadFrom (bytes, size);
}

// Runs on the thread that kitPictures() starts. It fills only its own local object, so it needs no
// lock, and the result reaches the message thread through the future. The map keys are the kit
// names pictureFor() looks up, and a name missing from one map gives an invalid image for that
// size only.
KitPictures decodeAll()
{
    KitPictures pictures;
    pictures.large["TeskGrande"] = decode (kitPictureTeskGrande_large, kitPictureTeskGrande_largeSize);
    pictures.tile["TeskGrande"] = decode (kitPictureTeskGrande_tile, kitPictureTeskGrande_tileSize);
    pictures.large["TeskGroove"] = decode (kitPictureTeskGroove_large, kitPictureTeskGroove_largeSize);
    pictures.tile["TeskGroove"] = decode (kitPictureTeskGroove_tile, kitPictureTeskGroove_tileSize);
    return pictures;
}

struct Decoding
{
    // Carries the state of the decoding by itself: no shared state means not started or dropped,
    // otherwise it is running or ready.
    std::shared_future<KitPictures> pictures;
    int holders = 0;

    bool ready() const
    {
        // valid() has to come first, because waiting on a future without shared state is
        // undefined. The zero timeout makes this a poll that does not block.
        return pictures.valid() && pictures.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
    }
};

Decoding& decoding()
{
    static Decoding instance;
    return instance;
}
} // namespace

const KitPictures* kitPictures()
{
    auto& d = decoding();
    // The check keeps a second decoding from starting beside a running or finished one. The async
    // policy matters: a deferred task would never report ready to the poll below.
    if (!d.pictures.valid())
        d.pictures = std::async (std::launch::async, decodeAll).share();
    // The pointer returned after this leads into the future's shared state, so it holds only until
    // dropUnheldKitPictures() clears that. Use it at once and do not store it.
    if (!d.ready())
        return nullptr;
    // A decoding that threw has stored its exception; get () hands it to every caller.
    return &d.pictures.get();
}

void holdKitPictures (bool hold)
{
    auto& d = decoding();
    // Clamped so that letting go without a hold cannot leave a debt: from 0, a false gives max (0,
    // -1) = 0, and the next hold still counts as 1.
    d.holders = std::max (0, d.holders + (hold ? 1 : -1));
    dropUnheldKitPictures();
}

void dropUnheldKitPictures()
{
    // Only a finished decoding is dropped: dropping a running one would wait for it here.
    if (auto& d = decoding(); d.holders == 0 && d.ready())
        d.pictures = {};
}

juce::Image pictureFor (PictureSize which, const juce::String& kit)
{
    // Asking for a picture is also what starts the decoding, so a caller that gets an invalid
    // image has to ask again later. The image handed out is a counted reference to its pixels and
    // outlives a later drop.
    const auto* pictures = kitPictures();
    if (pictures == nullptr)
        return {};
    const auto& map = which == PictureSize::large ? pictures->large : pictures->tile;
    const auto found = map.find (kit);
    return found != map.end() ? found->second : juce::Image();
}

juce::Rectangle<float> coverPlacement (juce::Rectangle<float> imageBounds, juce::Rectangle<float> area)
{
    // Keeps the divisions below from dividing by zero.
    if (imageBounds.isEmpty())
        return area;
    // The larger ratio covers the area in both directions. A 520 x 306 image in a 260 x 200 area
    // has ratios 0.5 and about 0.654; the second gives about 340 x 200, with some 40 overflowing
    // on the left and on the right.
    const float scale =
        std::max (area.getWidth() / imageBounds.getWidth(), area.getHeight() / imageBounds.getHeight());
    const float w = imageBounds.getWidth() * scale, h = imageBounds.getHeight() * scale;
    return {area.getCentreX() - w / 2.0f, area.getCentreY() - h / 2.0f, w, h};
}

void drawPicture (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float corner,
                  float opacity)
{
    if (!image.isValid())
        return;
    // Puts the caller's clip region and opacity back when the function returns.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                              true, true, false, false);
    g.reduceClipRegion (clip);
    g.setOpacity (opacity);
    const auto placed = coverPlacement (image.getBounds().toFloat(), area);
    // The placed rectangle already has the image's proportions, so stretching to it does not
    // distort.
    g.drawImage (image, placed, juce::RectanglePlacement::stretchToFit);
}
} // namespace kiru
