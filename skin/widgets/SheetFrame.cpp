// Filmstrip frames drawn at the context's physical scale through the sheet's scaled frames.
#include "skin/widgets/SheetFrame.h"

#include <cmath>

namespace halvek::drums::skin
{
void drawSheetFrame (ScaledSheet& sheet, juce::Graphics& g, const juce::Component& component, int frame,
                     juce::Rectangle<float> area, float opacity, float dim)
{
    // Edges on whole physical pixels: two frames that abut share the rounded edge, so at a scale
    // that puts their seam between pixels neither leaves a half-covered column.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto physical = ScaledSheet::physicalArea (component, area, scale);
    const auto shift = [scale] (float v) { return (std::floor (v + 0.5f) - v) / scale; };
    const auto snapped = juce::Rectangle<float>::leftTopRightBottom (
        area.getX() + shift (physical.getX()), area.getY() + shift (physical.getY()),
        area.getRight() + shift (physical.getRight()), area.getBottom() + shift (physical.getBottom()));
    sheet.draw (g, component, frame, snapped.getX(), snapped.getY(), snapped.getWidth(), snapped.getHeight(), opacity,
                dim);
}

bool isPopupClick (const juce::ModifierKeys& mods)
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}

bool handPopupPressToParent (juce::Component& component, const juce::MouseEvent& e)
{
    if (! isPopupClick (e.mods))
        return false;
    if (auto* parent = component.getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
    return true;
}
} // namespace halvek::drums::skin
