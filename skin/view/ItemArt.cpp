// Placement's art: images by name, item sheets kept per page build, frame sizes.
#include "skin/view/ItemArt.h"

#include "skin/art/DecodedArt.h"
#include "skin/view/SkinView.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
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
    return imageCache[name] = entry != skin().images.end() ? DecodedArt::image (entry->second) : juce::Image();
}

int SkinView::framesOf (const std::string& name) const
{
    const auto entry = skin().images.find (name);
    return entry != skin().images.end() ? std::max (entry->second.frames, 1) : 1;
}

std::shared_ptr<ScaledSheet> SkinView::sheetFor (const std::string& name)
{
    if (! placing)
        return std::make_shared<ScaledSheet> (imageFor (name), framesOf (name));
    const auto key = builtPage() + "#" + std::to_string (placedSheets++) + "#" + name;
    auto& kept = sheets[key];
    if (kept == nullptr)
        kept = std::make_shared<ScaledSheet> (imageFor (name), framesOf (name));
    return kept;
}

std::shared_ptr<ScaledSheet> SkinView::valueSheetFor (const std::string& name)
{
    auto& kept = sheets["value#" + name];
    if (kept == nullptr)
        kept = std::make_shared<ScaledSheet> (imageFor (name), framesOf (name));
    return kept;
}

juce::Rectangle<int> SkinView::artFrameSize (const std::string& name, Point position)
{
    const auto& image = imageFor (name);
    if (! image.isValid())
        return { position.x, position.y, 0, 0 };
    const int scale = std::max (skin().scale, 1);
    return { position.x, position.y, image.getWidth() / scale, image.getHeight() / framesOf (name) / scale };
}
} // namespace halvek::drums::skin
