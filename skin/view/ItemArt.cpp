// Placement's art: images by name, item sheets kept per page build, frame sizes.
#include "skin/view/ItemArt.h"

#include "skin/art/DecodedArt.h"
#include "skin/view/SkinView.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Supplies placed elements with images, frame sheets and sizes, and keeps them matched to the
// scale the view is painted at. imageFor decodes a name once and records the image's pixel density
// beside it; sheets and frame sizes are built from that pair. When a new paint scale calls for
// another density, followDrawScale drops the cached images and puts new ones into the sheets still
// in use, so widgets keep their sheet objects.
int nearestEven (float value)
{
    return static_cast<int> (std::nearbyint (value));
}
} // namespace

juce::Rectangle<int> scaledArtSize (juce::Rectangle<int> area, const Element& element)
{
    int w = area.getWidth(), h = area.getHeight();
    if (element.scale > 0.0f)
    {
        // Halves go to the even neighbour in the default rounding mode: 25 at scale 0.5 is 12.5
        // and becomes 12, 27 is 13.5 and becomes 14.
        w = nearestEven (static_cast<float> (w) * element.scale);
        h = nearestEven (static_cast<float> (h) * element.scale);
    }
    if (element.height > 0)
        h = element.height;
    return area.withSize (w, h);
}

juce::Slider::SliderStyle dragStyle (const std::string& drag)
{
    if (drag == "horizontal")
        return juce::Slider::LinearHorizontal;
    if (drag == "rotary")
        return juce::Slider::RotaryHorizontalVerticalDrag;
    return juce::Slider::LinearVertical;
}

void markNoControlSurface (juce::Component& component)
{
    component.getProperties().set ("no-control-surface-parameter", true);
}

juce::Image& SkinView::imageFor (const std::string& name)
{
    if (const auto cached = imageCache.find (name); cached != imageCache.end())
        return cached->second;
    const auto entry = skin().images.find (name);
    int density = std::max (skin().scale, 1);
    // A name the skin lacks is cached as an invalid image, so it is not looked up again until the
    // cache is cleared.
    auto image = entry != skin().images.end() ? DecodedArt::image (entry->second, density) : juce::Image();
    imageDensity[name] = density;
    return imageCache[name] = std::move (image);
}

int SkinView::densityOf (const std::string& name)
{
    (void) imageFor (name);
    const auto found = imageDensity.find (name);
    return found != imageDensity.end() ? found->second : std::max (skin().scale, 1);
}

int SkinView::framesOf (const std::string& name) const
{
    const auto entry = skin().images.find (name);
    return entry != skin().images.end() ? std::max (entry->second.frames, 1) : 1;
}

std::shared_ptr<ScaledSheet> SkinView::sheetFor (const std::string& name)
{
    if (! placing)
        return makeSheet (name);
    // The running number gives two elements with the same art separate sheets. A rebuilt page
    // finds its sheets again as long as it places them in the same order from the same starting
    // count.
    const auto key = builtPage() + "#" + std::to_string (placedSheets++) + "#" + name;
    auto& kept = sheets[key];
    if (kept == nullptr)
        kept = makeSheet (name);
    return kept;
}

std::shared_ptr<ScaledSheet> SkinView::valueSheetFor (const std::string& name)
{
    // One sheet per name, shared by its users. The refresh steps compare sheet pointers to see
    // whether an image changed, which relies on this.
    auto& kept = sheets["value#" + name];
    if (kept == nullptr)
        kept = makeSheet (name);
    return kept;
}

std::shared_ptr<ScaledSheet> SkinView::makeSheet (const std::string& name)
{
    auto sheet = std::make_shared<ScaledSheet> (imageFor (name), framesOf (name));
    // Sheets that have died are dropped here, so the list does not grow with each page build.
    std::erase_if (handedSheets, [] (const auto& handed) { return handed.first.expired(); });
    handedSheets.emplace_back (sheet, name);
    return sheet;
}

void SkinView::followDrawScale (float physicalScale)
{
    // The negated comparison turns away NaN as well as zero and negative scales.
    if (! (physicalScale > 0.0f) || physicalScale == paintedScale)
        return;
    paintedScale = physicalScale;
    noteDrawScale (this, physicalScale);
    bool differs = false;
    for (const auto& [name, density] : imageDensity)
        if (const auto entry = skin().images.find (name); entry != skin().images.end())
        {
            const int full = std::max (entry->second.scale, 1);
            // Art at scale 4 with a reduction of 2 should have density 2, so a cached density of 4
            // counts as different. noteDrawScale has to run before this, as it sets the shared
            // scale read here.
            differs = differs || density != full / DecodedArt::reductionFor (full, DecodedArt::drawScale());
        }
    if (! differs)
        return;
    // Emptied before the loop, or imageFor would answer with the old images.
    imageCache.clear();
    imageDensity.clear();
    for (const auto& [weak, name] : handedSheets)
        if (const auto sheet = weak.lock())
            sheet->replaceImage (imageFor (name));
    backgroundSheets.clear();
    lastPaintArea = {};
    backgroundLayer = -1;
    refreshBackground();
}

void SkinView::noteDrawScale (const SkinView* view, float physicalScale)
{
    // The largest scale among the views that paint: art held for one window serves them all.
    static std::map<const SkinView*, float> scales;
    // A scale of zero or less takes the view out of the map. With views at 1 and 2 the shared
    // scale is 2, and it falls to 1 when the second leaves.
    if (physicalScale > 0.0f)
        scales[view] = physicalScale;
    else
        scales.erase (view);
    float largest = 0.0f;
    for (const auto& [_, scale] : scales)
        largest = std::max (largest, scale);
    DecodedArt::setDrawScale (largest);
}

juce::Rectangle<int> SkinView::artFrameSize (const std::string& name, Point position)
{
    const auto& image = imageFor (name);
    if (! image.isValid())
        return { position.x, position.y, 0, 0 };
    const int scale = densityOf (name);
    // Frames are stacked vertically: a 128 by 2048 image with 16 frames at density 2 gives a frame
    // of 64 by 64.
    return { position.x, position.y, image.getWidth() / scale, image.getHeight() / framesOf (name) / scale };
}
} // namespace halvek::drums::skin
