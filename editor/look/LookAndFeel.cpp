// Construction, palette application and fonts of the look.
#include "editor/look/LookAndFeel.h"

#include "editor/look/KitDefaultLook.h"

namespace halvek
{
// Builds a look from its style and spreads the active palette over the colour ids that JUCE and
// the product's own drawing read. The scaled form first runs the plain constructor, which fills
// both palettes and applies them, then sets the scale and takes a share of the process-wide
// default look. Colours are copied, so after a change to style applyPalette must run again; fonts
// here read the scale when asked.
LookAndFeel::LookAndFeel (float scaleIn) : LookAndFeel()
{
    // The floor keeps sizes positive: a scale of 0 or below becomes 0.01.
    scale = juce::jmax (scaleIn, 0.01f);
    kitDefault = detail::KitDefaultLook::acquire();
}

// Takes no share of the default look, which is what lets KitDefaultLook build its own instance
// without calling itself. Both palettes must be filled before applyPalette picks the active one.
LookAndFeel::LookAndFeel()
{
    style.dark = derivePalette (defaultPaletteSpec());
    style.light = defaultPalette();
    applyPalette();
}

LookAndFeel::~LookAndFeel()
{
    // If this is the last share, JUCE's default look is reset here, while this look is still
    // whole.
    kitDefault.reset();
}

void LookAndFeel::applyPalette()
{
    const auto& p = style.activePalette();
    const auto& spec = style.spec;

    const auto face = style.regularTypeface();
    setDefaultSansSerifTypeface (face);
    // Fonts without a named typeface are resolved through JUCE's default look, so it needs the
    // face too. It is process-wide: the look applied last decides.
    auto& juceDefault = juce::LookAndFeel::getDefaultLookAndFeel();
    if (&juceDefault != this)
        juceDefault.setDefaultSansSerifTypeface (face);

    using Scheme = juce::LookAndFeel_V4::ColourScheme;
    // Setting the scheme makes JUCE rewrite its standard colours, so it has to come before the
    // table below, or it would undo those entries.
    setColourScheme (Scheme (p.base, p.menu, p.menu, p.border, p.text, p.accent, p.base, p.accent, p.text));

    const bool specHover = spec && spec->hover;
    // Without a hover colour in the spec, the menu colour gets 43% of the accent: over an opaque
    // menu, a channel of 0 under an accent of 200 becomes about 86.
    const auto hover = specHover ? *spec->hover : p.menu.overlaidWith (p.accent.withAlpha (0.43f));
    const auto menuBorder = spec ? spec->border : p.border;
    const auto selection = selectionColours (p.menu, p.accent, p.text, p.base);

    // Highlighted menu text starts from the plain text colour when the spec sets the hover, else
    // from the on-accent colour, and is then checked against the hover actually used.
    const std::pair<int, juce::Colour> colours[] = {
        {juce::ResizableWindow::backgroundColourId, p.base},
        // The fill of panels such as settings cards.
        {juce::TabbedComponent::backgroundColourId, p.base},
        {juce::PopupMenu::backgroundColourId, p.menu.withAlpha (0.99f)},
        {juce::PopupMenu::textColourId, p.text},
        {juce::PopupMenu::highlightedBackgroundColourId, hover},
        {juce::PopupMenu::highlightedTextColourId, readableOn (specHover ? p.text : p.onAccent, hover)},
        {menuBorderColourId, menuBorder},
        {menuSeparatorColourId, p.text.withAlpha (0.2f)},
        {accentFillColourId, p.accent},
        {mutedWashColourId, p.mutedText.withAlpha (0.4f)},
        {baseWashColourId, p.base.withAlpha (0.25f)},
        {openSubmenuColourId, p.text.withAlpha (0.16f)},
        {juce::Slider::rotarySliderFillColourId, p.accent},
        {juce::Slider::rotarySliderOutlineColourId, p.border},
        {juce::Slider::thumbColourId, p.onAccent},
        {juce::Slider::trackColourId, p.accent},
        {juce::Slider::backgroundColourId, p.border},
        {juce::Slider::textBoxTextColourId, p.text},
        {juce::Slider::textBoxBackgroundColourId, p.menu},
        {juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000)},
        {juce::Label::textWhenEditingColourId, p.text},
        {juce::Label::backgroundWhenEditingColourId, p.menu},
        {juce::TextEditor::textColourId, p.text},
        {juce::TextEditor::backgroundColourId, p.menu},
        {juce::TextEditor::highlightColourId, selection.highlight},
        {juce::TextEditor::highlightedTextColourId, selection.text},
        {juce::CaretComponent::caretColourId, p.text},
        {juce::Label::textColourId, p.text},
        {juce::HyperlinkButton::textColourId, spec && spec->link ? *spec->link : p.accent},
        {juce::TextButton::buttonColourId, p.menu},
        {juce::TextButton::buttonOnColourId, p.accent},
        {juce::TextButton::textColourOffId, p.text},
        {juce::TextButton::textColourOnId, p.base},
        {juce::ToggleButton::textColourId, p.text},
        {juce::ToggleButton::tickColourId, p.accent},
        {juce::ToggleButton::tickDisabledColourId, p.border},
        {juce::ComboBox::backgroundColourId, p.menu},
        {juce::ComboBox::textColourId, p.text},
        {juce::ComboBox::outlineColourId, p.border},
        {juce::ComboBox::arrowColourId, p.mutedText},
        {juce::TooltipWindow::backgroundColourId, p.menu},
        {juce::TooltipWindow::textColourId, p.text},
        {juce::TooltipWindow::outlineColourId, menuBorder},
        {juce::BubbleComponent::backgroundColourId, p.menu},
        {juce::BubbleComponent::outlineColourId, p.border},
        {accentColourId, p.accent},
        {activateColourId, p.activate},
        {deactivateColourId, p.deactivate},
        {meterLowColourId, p.meterLow},
        {meterAccentColourId, p.accent},
        {meterTroughColourId, p.base.darker (0.35f)},
        {meterPeakColourId, p.meterPeak},
        {meterClipColourId, p.meterClip},
        {meterWarnColourId, p.meterWarn},
        {meterOverColourId, p.meterOver},
        {brightGreenColourId, juce::Colour (0xff32cd32)},
        {blackColourId, juce::Colour (0xff000000)},
        {graticuleColourId, juce::Colour (0xff5a5a5a)},
    };
    // JUCE ids not in the table keep the colour the scheme gave them.
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

juce::Font LookAndFeel::menuHeadingFont()
{
    // The kerning is a share of the heading's own height: a menu font of 20 gives a heading of
    // 14.4 at the default ratio, spaced by about 1.15.
    return strongFont (getPopupMenuFont().getHeight() * headingRatio).withExtraKerningFactor (0.08f);
}

// The button height is ignored, so text keeps one size across buttons: 19.5 at scale 1.5.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return font (13.0f * scale);
}

// Matches the button text, whatever the height of the box.
juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return font (13.0f * scale);
}

// The font set on the label itself is not consulted; the scale alone decides the size.
juce::Font LookAndFeel::getLabelFont (juce::Label&)
{
    return font (13.0f * scale);
}
} // namespace halvek
