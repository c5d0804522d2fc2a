// The one look-and-feel of the product: a flat, rounded style whose sizes follow a scale and whose
// colours come from the active palette of its style. Message thread only.
#pragma once

#include "editor/look/LookStyle.h"
#include "editor/look/MenuRowText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace halvek
{
namespace detail
{
class KitDefaultLook;
}

class LookAndFeel : public juce::LookAndFeel_V4, public MenuRowText
{
public:
    enum ColourIds
    {
        accentColourId = 0x2000001,
        meterLowColourId = 0x2000002,
        meterPeakColourId = 0x2000003,
        meterClipColourId = 0x2000004,
        meterWarnColourId = 0x2000005,
        meterOverColourId = 0x2000006,
        brightGreenColourId = 0x2000007,
        blackColourId = 0x2000008,
        graticuleColourId = 0x2000009,
        meterAccentColourId = 0x200000a,
        meterTroughColourId = 0x200000b,
        menuBorderColourId = 0x200000c,
        menuSeparatorColourId = 0x200000d,
        accentFillColourId = 0x200000e,
        mutedWashColourId = 0x200000f,
        baseWashColourId = 0x2000010,
        openSubmenuColourId = 0x2000011,
        activateColourId = 0x2000012,
        deactivateColourId = 0x2000013,
        tickedTextColourId = 0x2000014,
    };

    // Style values; lengths at scale 1, multiplied by scale where drawn.
    float cornerRadius = 6.0f;
    float borderThickness = 1.0f;
    float itemHeightRatio = 1.45f;
    float textMargin = 8.0f;
    float itemInsetX = 2.0f;
    float itemInsetY = 1.0f;
    float highlightRadius = 4.0f;
    float arrowWidth = 5.0f;
    float arrowHeight = 8.0f;
    float arrowInset = 12.0f;
    float separatorInset = 8.0f;
    float tickColumnWidth = 10.0f;
    float headingRatio = 0.72f;
    float sectionHeaderScale = 1.0f;
    float tickWidth = 6.0f;
    float strokeThickness = 1.5f;
    float glyphAlpha = 0.7f;
    float submenuOverlap = 4.0f;
    float chevronWidth = 12.0f;
    float chevronHeight = 5.0f;
    float scrollFade = 28.0f;
    float linkIconRatio = 0.52f;
    float linkRowPadding = 16.0f;
    float linkIconAlpha = 0.5f;
    float linkArrowRatio = 0.0f;
    float tooltipFontSize = 13.0f;

    // Valid only while one popup-menu item is drawn or measured.
    bool submenuOpen = false;
    std::optional<juce::Font> menuFontOverride;

    float scale = 1.0f;
    LookStyle style;

    // A look at this scale (at least 0.01) that shares the process-wide default look while it lives.
    explicit LookAndFeel (float scale);
    // A look at scale 1 without that share (the form the default look itself uses).
    LookAndFeel();
    ~LookAndFeel() override;

    // Applies the active palette, spec and regular face of the style.
    void applyPalette();

    juce::Font font (float height) const { return LookStyle::font (style, height); }
    juce::Font strongFont (float height) const { return LookStyle::strongFont (style, height); }
    juce::Font menuHeadingFont();

    // Controls.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position, float minPosition,
                           float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    // Popup menus.
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    // The item entry that knows whether this item's sub-menu is open. JUCE 7 never tells its own
    // items; custom rows that track their sub-menu call it.
    void drawPopupMenuItemWithSubmenuState (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                            bool isSubmenuOpen, const juce::PopupMenu::Item&,
                                            const juce::PopupMenu::Options&);
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& name) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& width,
                                    int& height) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardHeight,
                                               int& width, int& height, const juce::PopupMenu::Options&) override;
    // JUCE's section-header rule on the item size, then the section-header factor.
    void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardHeight, int& width,
                                                        int& height, const juce::PopupMenu::Options&);
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;
    // Horizontal overlap of a sub-menu window over its parent menu.
    int getSubmenuOverlap() const;
    // Where an item's text starts from the row's left edge, so custom rows line up with ordinary ones.
    int menuTextStart() const;
    juce::Rectangle<float> menuRowTextArea (juce::Rectangle<int> row) override;
    juce::Font menuRowFont (juce::Rectangle<int> row, bool ticked) override;

    // Level meters of the header.
    struct MeterZones
    {
        bool enabled = false;
        float warn = 0.0f, over = 0.0f;
    };
    virtual void drawMeterCell (juce::Graphics&, bool lit, juce::Rectangle<float> area);
    virtual void drawMeterScaleLine (juce::Graphics&, bool vertical, juce::Rectangle<float> area, float proportion);
    virtual void drawMeterLevel (juce::Graphics&, MeterZones zones, bool vertical, juce::Rectangle<float> area,
                                 float level);
    virtual void drawMeterLevelAccent (juce::Graphics&, MeterZones zones, bool vertical,
                                       juce::Rectangle<float> area, float level);
    virtual void drawMeterGraticule (juce::Graphics&, juce::Rectangle<float> area);

private:
    void drawLevel (juce::Graphics&, MeterZones, bool vertical, juce::Rectangle<float>, float level, int lowId);
    juce::TextLayout tooltipLayout (const juce::String& text);
    // The font override around one combo-box item, restored afterwards.
    std::optional<juce::Font> comboFontFor (const juce::PopupMenu::Options&);

    std::shared_ptr<detail::KitDefaultLook> kitDefault;
};

// Tint of a button background: pressed and hovered buttons move away from their brightness.
juce::Colour buttonTint (juce::Colour c, bool highlighted, bool down);
} // namespace halvek
