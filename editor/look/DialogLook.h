// The process-wide dialog style every dialog reads: metrics, fonts, message colour, button factory,
// background painter and close-glyph placement. Empty hooks fall back to the look-and-feel.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvek
{
struct DialogMetrics
{
    int padding = 22;
    int sectionGap = 12;
    int fieldGap = 6;
    int titleHeight = 26;
    int buttonHeight = 30;
    int buttonGap = 8;
    int fieldHeight = 30;
    int minWidth = 280;
    int maxWidth = 460;
    int minButtonWidth = 76;
    int titleGap = -1;    // negative: sectionGap
    int sidePadding = -1; // negative: padding
    int alignment = 0;    // 1: centred layout; else start-aligned text, buttons packed at the end
};

struct DialogLook
{
    DialogMetrics metrics;
    bool accentPrimary = false;
    bool uppercaseTitle = false;
    std::function<juce::Font()> titleFont;
    std::function<juce::Font()> messageFont;
    juce::Colour messageColour; // transparent: the look-and-feel's label text colour
    std::function<std::unique_ptr<juce::Button> (const juce::String& label, bool primary, bool destructive)>
        makeButton;
    std::function<void (juce::Graphics&, const juce::Component&)> paintBackground;
    std::function<juce::Rectangle<int> (int width)> closeButtonBounds;
};

// The one record, made with the defaults on first use.
DialogLook& dialogLook();

// The look's close-button placement for a panel of this width, else (width - 42, 12, 30, 30).
juce::Rectangle<int> closeButtonBounds (int width);

// A rounded panel on whole screen pixels with a fading outline.
void paintPanelFrame (juce::Graphics& g, const juce::Component& component, juce::Colour fill, juce::Colour outline);
} // namespace halvek
