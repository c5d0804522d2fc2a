// The look the skin view hands to its popup menus and dialogs: the skin's menu colours and font,
// a flat menu background, and the typefaces loaded from the skin's font files.
#pragma once

#include "editor/look/MenuRowText.h"
#include "skin/model/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::drums::skin
{
class SkinLookAndFeel : public juce::LookAndFeel_V4, public halvek::MenuRowText
{
public:
    SkinLookAndFeel();

    // Takes the style; a font file that is missing or empty keeps the typeface loaded before.
    void applyStyle (const Style& style);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    // Where LookAndFeel_V4, which draws this look's menu rows, sets a row's text and in which font.
    juce::Rectangle<float> menuRowTextArea (juce::Rectangle<int> row) override;
    juce::Font menuRowFont (juce::Rectangle<int> row, bool ticked) override;

    // The skin font at a height: the style typeface when loaded, else the default font.
    juce::Font skinFont (float height) const;

    const Style& style() const { return current; }
    juce::Typeface::Ptr styleTypeface() const { return typeface; }
    // The value popups' typeface: its own when loaded, else the style typeface (may be null).
    juce::Typeface::Ptr popupTypeface() const { return popupFace != nullptr ? popupFace : typeface; }

private:
    Style current;
    juce::Typeface::Ptr typeface;
    juce::Typeface::Ptr popupFace;
};
} // namespace halvek::drums::skin
