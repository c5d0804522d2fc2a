// The instrument's look: popup fonts (with a one-call override for heading rows), a strong face,
// the scale and the popup-item metrics that custom menu rows lay their text out by.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace halvek
{
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Popup-item metrics in unscaled units; multiply by the scale.
    struct PopupItemMetrics
    {
        float horizontalInset = 4.0f;
        float verticalInset = 2.0f;
        float margin = 6.0f;      // left and right inside the inset
        float iconColumn = 18.0f; // ticks and icons
    };

    LookAndFeel();

    juce::Font getPopupMenuFont() override;
    // The popup font ignoring any override.
    juce::Font basePopupMenuFont() const;
    // The strong typeface when set, else the bold face of the regular one, at a height.
    juce::Font strongFont (float height) const;
    // Heading rows: the popup font's height times the heading ratio, strong, kerning + 0.08.
    juce::Font menuHeadingFont() const;

    // While set, popup items are drawn in this font.
    void setPopupFontOverride (std::optional<juce::Font> font) { popupOverride = std::move (font); }
    const std::optional<juce::Font>& popupFontOverride() const { return popupOverride; }

    float scale = 1.0f;
    float popupFontHeight = 15.0f;
    float headingRatio = 0.8f;
    PopupItemMetrics popupItem;
    juce::Typeface::Ptr regularTypeface; // null: the default sans face
    juce::Typeface::Ptr strongTypeface;  // null: the regular face in bold

    // Items laid out by the metrics above: icon column, text, tick and sub-menu arrow.
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Where item text starts, from the row's left edge, in pixels.
    float popupTextStart() const;

private:
    std::optional<juce::Font> popupOverride;
};
} // namespace halvek
