// A text button drawn by its role: 0 filled with the look's activate colour, 1 with its deactivate
// colour, 2 tinted with the text colour, anything else text only. The settings card's footer button
// is role 2. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class RoleButton : public juce::Button
{
public:
    RoleButton();

    int role = 3;

    // Takes the colours and fonts from the component's look and repaints.
    void applyLook (juce::Component& from);

    juce::Colour activateColour, deactivateColour, tintColour;
    juce::Colour textOnFill = juce::Colours::white;
    juce::Font regularFont, strongFont;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace halvek
