// The X glyph that closes a panel: dialogs, the About box, settings cards and the Kit Manager.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class GlyphCloseButton : public juce::Button
{
public:
    GlyphCloseButton();

    juce::Colour glyphColour = juce::Colours::white;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace halvek
