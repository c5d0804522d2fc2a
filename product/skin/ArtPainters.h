// Drawing of one frame of each kind of the product skin's image strips, in canvas units: the
// caller scales the context to the pixel density it renders at.
#pragma once

#include "editor/look/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace kiru::skinart
{
// Pointer state of a six-frame button strip: frame = on + 2 * (hover) + 4 * (down).
struct ButtonState
{
    bool on = false, hover = false, down = false;
    static ButtonState ofFrame (int frame, int frames);
};

// A titled section of a page background: its rectangle in canvas units and its heading.
struct Panel
{
    juce::Rectangle<float> area;
    juce::String title;
};

class ArtPainters
{
public:
    // Texts in the product's shared faces, for drawing on the message thread.
    explicit ArtPainters (const halvek::Palette& palette);
    // Texts in faces of the painter's own (regular, medium), for drawing on another thread.
    ArtPainters (const halvek::Palette& palette, juce::Typeface::Ptr regular, juce::Typeface::Ptr medium);

    // A rotary control at `proportion` (0..1) of its travel; `centred` draws the value arc from
    // the top, as for a pan.
    void knob (juce::Graphics&, juce::Rectangle<float>, float proportion, bool centred) const;
    // A vertical fader track with its cap at `proportion` of the travel, bottom to top.
    void fader (juce::Graphics&, juce::Rectangle<float>, float proportion) const;
    // The cap alone, so that a strip and a standalone cap look the same.
    void faderCap (juce::Graphics&, juce::Rectangle<float> cap) const;
    // A rounded key with a glyph or word; lit in `onColour` when on.
    void button (juce::Graphics&, juce::Rectangle<float>, ButtonState, const juce::String& glyph,
                 juce::Colour onColour) const;
    // A page tab: the word, underlined in the accent colour when on.
    void tab (juce::Graphics&, juce::Rectangle<float>, ButtonState, const juce::String& word) const;
    // A menu box whose text the widget draws; a small arrow at the right end.
    void menu (juce::Graphics&, juce::Rectangle<float>, ButtonState) const;
    // A segmented level ladder lit to `level` (0..1) from the bottom.
    void meter (juce::Graphics&, juce::Rectangle<float>, float level) const;
    // A round hit light, dark or lit.
    void lamp (juce::Graphics&, juce::Rectangle<float>, bool lit) const;
    // A raised panel with an optional small heading.
    void panel (juce::Graphics&, juce::Rectangle<float>, const juce::String& title) const;
    // A whole page: the dark ground, the header band and the titled panels.
    void background (juce::Graphics&, juce::Rectangle<float>, const std::vector<Panel>&) const;
    // A name plate for a piece or channel.
    void label (juce::Graphics&, juce::Rectangle<float>, const juce::String& text) const;

    // The face strong texts are set in.
    const juce::Typeface::Ptr& strongFace() const { return mediumFace; }

    // The colour a skin names by role: "accent", "mute", "solo", "activate", "text".
    juce::Colour role (const juce::String& name) const;

private:
    juce::Font textFont (float height, bool strong) const;
    // A rounded box filled and edged in the border colour.
    void outlined (juce::Graphics&, juce::Rectangle<float> box, juce::Colour fill, float corner, float line) const;

    halvek::Palette colours;
    juce::Typeface::Ptr regularFace, mediumFace;
};
} // namespace kiru::skinart
