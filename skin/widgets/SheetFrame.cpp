// Filmstrip frames drawn at the context's physical scale through the sheet's scaled frames.
#include "skin/widgets/SheetFrame.h"

#include <cmath>

namespace halvek::drums::skin
{
void drawSheetFrame (ScaledSheet& sheet, juce::Graphics& g, const juce::Component& component, int frame,
                     juce::Rectangle<float> area, float opacity, float dim)
{
    juce::ignoreUnused (component);
    if (! sheet.image().isValid() || ! (area.getWidth() > 0.0f) || ! (area.getHeight() > 0.0f))
        return;
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Sizes in 1/16 physical pixels keep the number of distinct scaled frames small on resizes.
    const auto sixteenth = [] (float v) { return std::round (v * 16.0f) / 16.0f; };
    const float sw = sixteenth (area.getWidth() * s), sh = sixteenth (area.getHeight() * s);
    const ScaledSheet::Key key { (int) std::ceil (sw), (int) std::ceil (sh), 0.0f, 0.0f, sw, sh };
    if (key.width < 1 || key.height < 1)
        return;
    sheet.drain (false);
    auto& slot = sheet.useKey (key, dim);
    const auto image = sheet.frameNow (slot, frame, false, dim);
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (image, { area.getX(), area.getY(), (float) image.getWidth() / s, (float) image.getHeight() / s },
                 juce::RectanglePlacement::stretchToFit);
}

bool isPopupClick (const juce::ModifierKeys& mods)
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}

void passPressToParent (juce::Component& component, const juce::MouseEvent& e)
{
    if (auto* parent = component.getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}
} // namespace halvek::drums::skin
