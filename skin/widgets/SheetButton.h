// A button drawn from a filmstrip: the menu buttons and image buttons of a skin. Frames 0..5 mean
// off, on, off hovered, on hovered, off pressed, on pressed (hover and press only with six frames
// or more). It can carry a label, an amber marker dot, or a tint that recolours the frame's
// bright parts. A popup-menu click goes to the parent instead of clicking.
#pragma once

#include "skin/sheets/ScaledSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvek::drums::skin
{
class SheetButton : public juce::Button
{
public:
    SheetButton (std::shared_ptr<ScaledSheet> sheet, int frames);

    bool popupPressed = false;
    bool marked = false;
    juce::Colour tint = juce::Colours::transparentBlack;
    juce::Image tintedFrame;
    int tintedIndex = -1;
    std::shared_ptr<ScaledSheet> sheet;
    int frames = 1;
    juce::String label;
    juce::Point<int> textOffset;
    juce::ModifierKeys lastModifiers;
    juce::Font labelFont { 10.0f };
    juce::Colour labelColour { 0xffd8d8d8 };

    // Setters that repaint only on change; a new tint drops the tinted frame.
    void setLabel (const juce::String& text);
    void setMarked (bool on);
    void setTint (juce::Colour colour);

    // The frame shown for a toggle state, hover and press.
    int frameFor (bool on, bool over, bool down) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void clicked (const juce::ModifierKeys&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    void paintTinted (juce::Graphics&, int frame);
    void paintMarker (juce::Graphics&) const;
    void paintLabel (juce::Graphics&) const;
};

// Recolours an ARGB image in place: each pixel moves toward the tint (keeping its own alpha) by
// k = clamp((max(r, g, b) / 255 - 0.5) x 2, 0, 1).
void tintBrightParts (juce::Image& image, juce::Colour tint);
} // namespace halvek::drums::skin
