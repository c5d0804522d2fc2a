// The external-link arrow of a menu row that opens a page (menus and, above the editor, the news
// strip draw it); the caller draws the text.
#pragma once

#include "editor/look/LookAndFeel.h"

namespace halvek
{
// Draws the arrow at the right end of the row area, coloured by the enabled and highlighted state.
void drawLinkRow (LookAndFeel& look, juce::Graphics& g, juce::Rectangle<int> area, bool enabled,
                  bool highlighted);
// The extra width a link row needs for its arrow.
int linkRowWidth (LookAndFeel& look);
} // namespace halvek
