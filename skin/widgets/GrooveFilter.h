// The row of tag chips above the groove browser's grooves: each chip names an instrument a groove
// may feature, and the chips that are on narrow the browser's list (none on: no filter). A click
// picks one chip alone (or clears it when it was the only one on); Shift or Command toggles it.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
class GrooveFilter : public juce::Component
{
public:
    GrooveFilter (juce::Font font, juce::Colour textColour, juce::Colour accentColour);

    // Called after every change a pick made, with the new selection.
    std::function<void (const std::set<std::string>& tags)> onChange;
    // Set when the filter sits over the grooves column beside its heading: narrower chips, ending
    // at the right edge.
    bool compact = false;
    juce::Font font;
    juce::Colour textColour, accentColour;
    std::set<std::string> selected;
    int hovered = -1;
    // Set by the owner when the browser draws the "GROOVES" heading beside the chips.
    bool heading = false;

    // "Hat", "Ride", "Crash", "China", "Toms", in chip order.
    static const std::vector<std::string>& tagNames();

    // Replaces the selection when it differs and repaints; never calls `onChange`.
    void setTags (const std::set<std::string>& tags);
    void setHeading (bool on);
    // The click rule; an empty tag clears the selection.
    void pick (const std::string& tag, bool add);
    // The chips' rectangles in chip order.
    std::vector<juce::Rectangle<int>> chipRects() const;
    int chipAt (juce::Point<int> point) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};
} // namespace halvek::drums::skin
