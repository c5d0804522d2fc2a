// Filmstrip frames drawn at the context's physical scale through the sheet's scaled frames.
#include "skin/widgets/SheetFrame.h"

namespace halvek::drums::skin
{
void drawSheetFrame (ScaledSheet& sheet, juce::Graphics& g, const juce::Component& component, int frame,
                     juce::Rectangle<float> area, float opacity, float dim)
{
    sheet.draw (g, component, frame, area.getX(), area.getY(), area.getWidth(), area.getHeight(), opacity, dim);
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
