// The product header's buttons: a kit button, the preset button that shows the active preset, the
// previous and next steps drawn over its ends, undo and redo, the two snapshot slots, and the menu
// button with its attention dot.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiru
{
class KitButton : public juce::Button
{
public:
    // Named by the kit id; reads it without a leading "Tesk".
    explicit KitButton (const juce::String& kitId);
    bool selected = false;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

// A snapshot slot ("A" or "B"), drawn as a kit button: selected while its slot is active.
class SlotButton : public KitButton
{
public:
    explicit SlotButton (const juce::String& letter);
};

class PresetButton : public juce::Button
{
public:
    PresetButton();
    // Stores the text; the tooltip is the text while it is too wide for the button's middle.
    void setText (const juce::String& text);
    const juce::String& text() const { return shown; }

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::String shown;
};

// A borderless button that strokes a glyph, washed while hovered or pressed; direction 1 mirrors
// the glyph of direction 0.
class GlyphButton : public juce::Button
{
public:
    GlyphButton (const juce::String& name, int direction);
    const int direction;

protected:
    // The glyph about its centre, drawn for direction 0 when `mirror` is 1 and mirrored when it is -1.
    virtual juce::Path glyph (juce::Point<float> centre, float mirror) const = 0;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

class StepButton : public GlyphButton
{
public:
    explicit StepButton (int direction); // 0 previous, 1 next

protected:
    juce::Path glyph (juce::Point<float> centre, float mirror) const override;
};

// Undo (direction 0) or redo (1): a hooked arrow, greyed while there is no step to take.
class HistoryButton : public GlyphButton
{
public:
    explicit HistoryButton (int direction);

protected:
    juce::Path glyph (juce::Point<float> centre, float mirror) const override;
};

class IconButton : public juce::Button
{
public:
    explicit IconButton (juce::Path icon);
    const juce::Path icon;
    bool attention = false;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace kiru
