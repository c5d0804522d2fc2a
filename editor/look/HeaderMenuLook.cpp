// The header-menu look.
#include "editor/look/HeaderMenuLook.h"

#include <cmath>

namespace halvek::HeaderMenuLook
{
void Look::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& width,
                                      int& height)
{
    LookAndFeel::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, width, height);
    if (!isSeparator)
        width += (int)std::nearbyint (juce::jmax (tickColumnWidth - textMargin, 0.0f) * scale);
}

Look& lookFor (Holder& holder, juce::Component& component, const juce::Font& menuFont)
{
    const float sc = menuFont.getHeight() / 20.0f;
    if (holder == nullptr || std::abs (holder->scale - sc) > 0.001f)
        holder = std::make_unique<Look> (sc);
    if (auto* source = dynamic_cast<LookAndFeel*> (&component.getLookAndFeel()))
    {
        holder->style = source->style;
        holder->applyPalette();
    }
    return *holder;
}
} // namespace halvek::HeaderMenuLook
