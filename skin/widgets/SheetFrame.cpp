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
    const auto* top = component.getTopLevelComponent();
    const auto offset = top == &component ? juce::Point<float>() : top->getLocalPoint (&component, juce::Point<float>());
    const auto snap = [scale] (float v) { return std::floor (v * scale + 0.5f) / scale; };
    const auto placed = area + offset;
    const auto snapped = juce::Rectangle<float>::leftTopRightBottom (snap (placed.getX()), snap (placed.getY()),
                                                                    snap (placed.getRight()), snap (placed.getBottom()))
                         - offset;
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
