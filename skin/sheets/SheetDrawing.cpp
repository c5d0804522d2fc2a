// Drawing sheet frames at exact physical sizes, and preparing them ahead of drawing.
#include "skin/sheets/ScaledSheet.h"

#include <cmath>

namespace halvek
{
namespace
{
// To the nearest 1/16 pixel, halves away from zero.
float sixteenths (double value)
{
    return static_cast<float> (std::round (value * 16.0) / 16.0);
}

juce::Rectangle<float> inTopLevel (const juce::Component& component, juce::Rectangle<float> area)
{
    const auto* top = component.getTopLevelComponent();
    return top == &component ? area : top->getLocalArea (&component, area);
}

// The scale of the component transforms between the component and its top-level component.
float transformScale (const juce::Component& component)
{
    const auto* top = component.getTopLevelComponent();
    double scale = 1.0;
    for (const auto* c = &component; c != nullptr && c != top; c = c->getParentComponent())
        if (c->isTransformed())
            scale *= std::sqrt (std::abs (static_cast<double> (c->getTransform().getDeterminant())));
    return scale > 0.0 ? static_cast<float> (scale) : 1.0f;
}

bool softwareRenderer (juce::Graphics& g)
{
    return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
}

bool largeFrame (const ScaledSheet& sheet)
{
    const auto& image = sheet.image();
    return static_cast<long long> (image.getWidth()) * (image.getHeight() / sheet.frameCount())
           > ScaledSheet::largeFramePixels;
}
} // namespace

juce::Rectangle<float> ScaledSheet::physicalArea (const juce::Component& component,
                                                  juce::Rectangle<float> area, float contextScale)
{
    // The context's scale already holds the component transforms above the component (the
    // editor's window scale): the size takes it as it is, and the place in the top-level
    // component, which holds those transforms too, is divided by them once.
    const auto corner =
        inTopLevel (component, area).getPosition() * (contextScale / transformScale (component));
    return {corner.x, corner.y, area.getWidth() * contextScale, area.getHeight() * contextScale};
}

ScaledSheet::Key ScaledSheet::keyFor (const juce::Component& component, juce::Rectangle<float> area, float scale,
                                      juce::Point<int>& origin)
{
    const auto physical = physicalArea (component, area, scale);
    // The corner to 1/16 pixel before it is split: a corner a rounding error short of a whole
    // pixel (an edge snapped to the pixel grid) starts on that pixel, not one before it.
    const double x = sixteenths (physical.getX()), y = sixteenths (physical.getY());
    const double left = std::floor (x), top = std::floor (y);
    origin = { static_cast<int> (left), static_cast<int> (top) };
    Key key;
    key.offsetX = static_cast<float> (x - left);
    key.offsetY = static_cast<float> (y - top);
    key.scaledWidth = sixteenths (physical.getWidth());
    key.scaledHeight = sixteenths (physical.getHeight());
    key.width = static_cast<int> (std::ceil (key.offsetX + key.scaledWidth));
    key.height = static_cast<int> (std::ceil (key.offsetY + key.scaledHeight));
    return key;
}

void ScaledSheet::draw (juce::Graphics& g, const juce::Component& component, int frame, float x, float y, float w,
                        float h, float opacity, float grey)
{
    if (! sheet.isValid() || ! (w > 0.0f) || ! (h > 0.0f))
        return;
    const juce::Rectangle<float> area (x, y, w, h);
    if (inTopLevel (component, area).isEmpty())
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Point<int> origin;
    const auto key = keyFor (component, area, scale, origin);
    const bool native = ! softwareRenderer (g);
    frame = clampFrame (frame);

    auto& slot = useKey (key, grey);
    drain (native);
    fromCache (slot, frame, native);

    if (!synchronous && largeFrame (*this) && offThreadAllowed (component) && !slot.plain.contains (frame) &&
        !drawsOwnSize (key, native))
    {
        order (component, key, frame);
        if (! drawCached (g, frame, x, y, w, h, opacity, grey))
            drawUnscaled (g, frame, x, y, w, h, opacity);
        return;
    }

    const auto image = frameNow (slot, frame, native, grey);
    // The prepared image starts at the whole physical pixel below the target's corner.
    const auto corner = physicalArea (component, area, scale).getPosition();
    const float left = x - (corner.x - static_cast<float> (origin.x)) / scale;
    const float top = y - (corner.y - static_cast<float> (origin.y)) / scale;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (image, juce::Rectangle<float> (left, top, static_cast<float> (image.getWidth()) / scale,
                                                static_cast<float> (image.getHeight()) / scale),
                 juce::RectanglePlacement::stretchToFit);
}

void ScaledSheet::warm (juce::Graphics& g, const juce::Component& component, int frame, float x, float y, float w,
                        float h)
{
    if (! sheet.isValid() || ! (w > 0.0f) || ! (h > 0.0f) || ! offThreadAllowed (component))
        return;
    juce::Point<int> origin;
    const auto key = keyFor (component, { x, y, w, h }, g.getInternalContext().getPhysicalPixelScaleFactor(), origin);
    const bool native = !softwareRenderer (g);
    if (drawsOwnSize (key, native) || touchCache (cacheKeyFor (frame, key, native)))
        return;
    order (component, key, clampFrame (frame));
}
} // namespace halvek
