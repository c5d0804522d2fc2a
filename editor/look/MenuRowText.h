// Where a look sets the text of a plain popup menu row, for rows of their own that draw next to
// the text (a mark after the name): the box the text is set in (from the text's start, its height
// centred in the box) and its font.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class MenuRowText
{
public:
    virtual ~MenuRowText() = default;
    // The box of the text of a row drawn in `row`.
    virtual juce::Rectangle<float> menuRowTextArea (juce::Rectangle<int> row) = 0;
    // The font of that text; `ticked` for the row of the current choice.
    virtual juce::Font menuRowFont (juce::Rectangle<int> row, bool ticked) = 0;
};
} // namespace halvek
