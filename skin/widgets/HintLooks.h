// The looks of the value popups of skin controls: a drawn pill with an arrow toward its control,
// made from the skin's "valuePopup" style, and a popup drawn on a frame of the skin's popup image.
#pragma once

#include "editor/hints/ValueHint.h"
#include "skin/model/Skin.h"
#include "skin/sheets/ScaledSheet.h"

#include <memory>

namespace halvek::drums::skin
{
// The fader text size and padding when `fader`, else the knob ones; the font from the typeface
// when given, else the default font, at the text size.
HintLook pillHintLook (const ValuePopup& style, juce::Typeface::Ptr typeface, bool fader);

// Always `size`; frame 0 of the sheet behind the text, which sits 3 units below the top.
HintLook sheetHintLook (std::shared_ptr<ScaledSheet> sheet, juce::Point<int> size, juce::Font font,
                        juce::Colour colour);

// A rounded body (corners at most half its shorter side) with an arrow of the given width and
// height on the edge that faces the control: the top edge for a popup below it, the bottom for one
// above, the left for one on its right, the right for one on its left; none over the control.
juce::Path bubbleOutline (juce::Rectangle<float> body, float radius, float arrowWidth, float arrowHeight, HintSide side);
} // namespace halvek::drums::skin
