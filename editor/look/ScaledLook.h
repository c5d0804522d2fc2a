// A look kept by its owner at the text size of a font: menus dropped from a control take it, so
// their rows are as large as the text beside them.
#pragma once

#include "editor/look/LookAndFeel.h"

#include <memory>

namespace halvek
{
// The kept look, made anew when there is none or when its scale differs by more than 0.001 from
// the font's height / 20 (the menu font is 20 units high at scale 1). A new look takes the palettes
// and faces of the component's own look when that is a product look.
LookAndFeel& scaledLookFor (std::unique_ptr<LookAndFeel>& kept, const juce::Component& from,
                            const juce::Font& font);
} // namespace halvek
