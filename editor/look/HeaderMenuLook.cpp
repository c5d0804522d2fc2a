// The header-menu look.
#include "editor/look/HeaderMenuLook.h"

#include "editor/look/ScaledLook.h"

#include <cmath>

namespace halvek::HeaderMenuLook
{
// Widens the base look's menu items so that the tick column fits, leaving separators as they are.
void Look::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& width,
                                      int& height)
{
    LookAndFeel::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, width, height);
    // With the default 10 and 8 at scale 1.5 this adds 3 pixels; the clamp keeps a larger margin
    // from narrowing the item.
    if (!isSeparator)
        width += (int)std::nearbyint (juce::jmax (tickColumnWidth - textMargin, 0.0f) * scale);
}

Look& lookFor (Holder& holder, juce::Component& component, const juce::Font& menuFont)
{
    return scaledLookFor (holder, component, menuFont);
}
} // namespace halvek::HeaderMenuLook
