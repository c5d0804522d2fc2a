// The kit default preset's menu row: an ordinary row followed by a small factory glyph in the
// accent colour (half alpha when disabled).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::drums
{
class DefaultPresetItem : public juce::PopupMenu::CustomComponent
{
public:
    DefaultPresetItem (juce::String label, bool ticked, bool enabled);

    void paint (juce::Graphics&) override;
    void getIdealSize (int& width, int& height) override;

    // The glyph's square in row coordinates for graphics of physical pixel scale k.
    juce::Rectangle<float> glyphArea (float k) const;

    // A factory with a saw-tooth roof, a chimney and two round windows in the square (x, y, side s).
    static juce::Path factoryGlyph (float x, float y, float s);

    static constexpr juce::uint32 glyphColour = 0xffc9a04a;

    const juce::String label;
    const bool ticked, enabled;

private:
    // The row as the menu's ordinary rows have it: the whole item the menu placed this row in, so
    // that the name starts where theirs do and has the room the ideal size asked for.
    juce::Rectangle<int> rowArea() const;
};
} // namespace halvek::drums
