// The rounded search field over the groove browser: a magnifier, a single-line editor and, while
// there is text, a clear cross. Every change of the text reaches `onChange`; Escape clears it,
// Escape and Return give up the keyboard focus. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::drums::skin
{
class GrooveSearchBox : public juce::Component
{
public:
    GrooveSearchBox (juce::Font font, juce::Colour textColour, juce::Colour accentColour);

    std::function<void (const juce::String& text)> onChange;
    juce::Font font;
    juce::Colour textColour, accentColour;
    juce::TextEditor editor;
    bool clearHovered = false;

    // Sets the text without the editor's notification, repaints, then tells `onChange`.
    void setQuery (const juce::String& text);
    // The square at the right that holds the clear cross (only while there is text).
    juce::Rectangle<int> clearSquare() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void clearAndLetGo();
};
} // namespace halvek::drums::skin
