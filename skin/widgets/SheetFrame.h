// Drawing one frame of a filmstrip into a rectangle of a widget, scaled to the physical pixels
// the graphics context draws at; and the popup-menu click that widgets hand to their parent.
#pragma once

#include "skin/sheets/ScaledSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::drums::skin
{
// Draws frame `frame` (clamped by the sheet) into `area` (component coordinates) at `opacity`;
// a `dim` above 0 draws the frame in grey at 1 - min(dim, 1) of its luminance. A sheet without
// an image, or an empty area, draws nothing.
void drawSheetFrame (ScaledSheet& sheet, juce::Graphics& g, const juce::Component& component, int frame,
                     juce::Rectangle<float> area, float opacity, float dim);

// True for a popup-menu click: the right button, or the control key held.
bool isPopupClick (const juce::ModifierKeys& mods);

// A popup-menu press is handed to the component's parent as a mouse-down in the parent's
// coordinates (the skin view opens its element menu there); true when it was such a press.
bool handPopupPressToParent (juce::Component& component, const juce::MouseEvent& e);
} // namespace halvek::drums::skin
