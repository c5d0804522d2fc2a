// Where a component's images land on the device: a software renderer that notes, for every image
// it is asked to draw, the device rectangle the image covers and how many device pixels one of
// its pixels takes (the images themselves are not rasterised: only where they land is looked at,
// and resampling large art into the target is most of a paint's time); and the paint of one
// component of a window as the window's peer paints it at a display scale (the scale, then the
// positions and transforms of the component and its parents).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace halvek::test
{
struct DrawnImage
{
    juce::Rectangle<float> device; // the image's bounds on the device
    float pixelsPerPixel = 1.0f;   // device pixels per image pixel (the larger of the two axes' misfits)
};

class ImageRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit ImageRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override
    {
        const auto full = stack->transform.getTransformWith (transform);
        const auto bounds = image.getBounds().toFloat().transformedBy (full);
        const float sx = std::hypot (full.mat00, full.mat10), sy = std::hypot (full.mat01, full.mat11);
        const float misfit = std::abs (sx - 1.0f) > std::abs (sy - 1.0f) ? sx : sy;
        drawn.push_back ({bounds, misfit});
    }

    std::vector<DrawnImage> drawn;
};

// The transform from the component's coordinates to its top-level component's, as JUCE paints
// children: each one's position, then its own transform.
inline juce::AffineTransform toTopLevel (const juce::Component& component)
{
    juce::AffineTransform transform;
    const auto* top = component.getTopLevelComponent();
    for (const auto* c = &component; c != nullptr && c != top; c = c->getParentComponent())
        transform =
            transform.followedBy (juce::AffineTransform::translation ((float)c->getX(), (float)c->getY()))
                .followedBy (c->getTransform());
    return transform;
}

// Paints the component (with its children, or only its own paint) into `target` as the window's
// peer would at the display scale, and answers the images it drew.
inline std::vector<DrawnImage> imagesDrawnBy (juce::Component& component, juce::Image& target,
                                              float displayScale, bool withChildren = true)
{
    ImageRecorder recorder (target);
    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (displayScale));
        g.addTransform (toTopLevel (component));
        if (withChildren)
            component.paintEntireComponent (g, true);
        else
            component.paint (g);
    }
    return recorder.drawn;
}
} // namespace halvek::test
