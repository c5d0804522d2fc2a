// The loaded groove's name in two styles: the part before " - " in the main face, the rest in the
// light face, centred together with a favourite star that the owner shows while favourites are on
// and a groove is loaded. Only the star takes clicks.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace halvek::drums::skin
{
class GrooveName : public juce::Component
{
public:
    class Star : public juce::Component
    {
    public:
        Star();

        juce::Colour hoverColour;
        juce::Colour baseColour;
        std::function<bool()> isFavourite;
        std::function<void()> toggle;
        bool hovered = false; // between mouseEnter and mouseExit

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
    };

    GrooveName (juce::Colour colour, juce::Colour secondColour, float fontSize);

    struct Split
    {
        juce::String first;  // fitted to the room left by the star and the second part
        juce::String second; // empty when the name has no " - "
    };

    juce::Colour colour;
    juce::Colour secondColour;
    std::string text;
    juce::Font mainFont;
    juce::Font secondFont;
    Star star;

    // Repaints only on change.
    void setText (const std::string& newText);
    Split split() const;

    void paint (juce::Graphics&) override;
};
} // namespace halvek::drums::skin
