// A look kept by its owner at the text size of a font: menus dropped from a control take it, so
// their rows are as large as the text beside them.
#pragma once

#include "editor/look/LookAndFeel.h"

#include <cmath>
#include <memory>

namespace halvek
{
// The kept look, made anew when there is none or when its scale differs by more than 0.001 from
// the font's height / 20 (the menu font is 20 units high at scale 1); it takes the palettes and faces
// of the component's own look whenever that is a product look. A look made here holds no share of
// the process-wide default look: letting such a share go resets JUCE's default look and restyles
// every component, the ones being destroyed along with their kept look too.
template <typename Look>
Look& scaledLookFor (std::unique_ptr<Look>& kept, const juce::Component& from, const juce::Font& font)
{
    const float scale = font.getHeight() / 20.0f;
    if (kept == nullptr || std::abs (kept->scale - scale) > 0.001f)
    {
        kept = std::make_unique<Look>();
        kept->scale = juce::jmax (scale, 0.01f);
    }
    if (auto* own = dynamic_cast<const LookAndFeel*> (&from.getLookAndFeel()))
    {
        kept->style = own->style;
        kept->applyPalette();
    }
    return *kept;
}
} // namespace halvek
