// Small pointer widgets of the skin: the groove drag source, the invisible click area, the
// "Download" pill beside a piece's variant menu and the busy spinner.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::drums::skin
{
// Starts one drag per press once the pointer moved more than 3 pixels; a click without a drag
// reports only while clickable.
class DragSource : public juce::Component
{
public:
    DragSource();

    std::function<void (juce::Component&)> onDragStart;
    std::function<void()> onClick;
    bool dragging = false;
    bool clickable = false;

    // Sets `clickable` and, on a change, the cursor: the pointing hand when clickable, else the
    // dragging hand.
    void setClickable (bool on);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

// An invisible rectangle or ellipse that runs its command on the press; a popup-menu press goes
// to the parent, and presses outside an ellipse fall through to what lies below.
class Hitbox : public juce::Component
{
public:
    Hitbox();

    std::function<void()> onClick;
    bool ellipse = false;

    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
};

// A rounded label that takes clicks only when it has a callback.
class Pill : public juce::Component
{
public:
    Pill (juce::String text, juce::Colour colour);

    juce::String text;
    juce::Colour colour;
    std::function<void()> onClick;
    bool hovered = false; // between mouseEnter and mouseExit

    // Replaces the callback; with one the pill takes clicks and shows the pointing hand.
    void setOnClick (std::function<void()> callback);
    // The text's width in the display font plus 16, by the font's height plus 6.
    juce::Point<int> preferredSize() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

// A dark disc with a faint ring and a bright arc of 108 degrees starting at `phase` turns.
class Spinner : public juce::Component
{
public:
    Spinner();

    float phase = 0.0f;

    // Repaints only on change.
    void setPhase (float newPhase);

    void paint (juce::Graphics&) override;
};
} // namespace halvek::drums::skin
