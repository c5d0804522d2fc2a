// The product's fonts, dialog button and dialog style.
#include "editor/look/KiruStyle.h"

#include "editor/look/DialogLook.h"
#include "editor/look/ExternalArrow.h"
#include "editor/look/fonts/EmbeddedFonts.h"

namespace kiru::style
{
// Supplies the product's fonts, paints its dialog button and plugs both into the shared dialog
// look. installDialogLook stores hooks there, and dialogs built from that look reach font and
// DialogButton through them. The button decides its edge and label layout anew at each paint, from
// its flags, its siblings and its text.
juce::Font font (bool strong, float height)
{
    return juce::Font (strong ? halvek::fonts::medium() : halvek::fonts::regular()).withHeight (height);
}

juce::Typeface::Ptr displayTypeface (int weight)
{
    if (weight == 1 || weight == 2)
        return halvek::fonts::medium();
    if (weight == 3)
        return halvek::fonts::semiBold();
    return halvek::fonts::regular();
}

juce::Font displayFont (int weight, float size, float tracking)
{
    // JUCE takes extra kerning as a share of the font height, so dividing by h turns a tracking
    // length into that share. Size 16.4 gives h 20, and tracking 1 becomes 0.05, which is 1 again
    // at that height. Size must be above zero, as h is the divisor.
    const float h = size / 0.82f;
    return juce::Font (displayTypeface (weight)).withHeight (h).withExtraKerningFactor (tracking / h);
}

DialogButton::DialogButton (const juce::String& label, bool isPrimary, bool isDestructive)
    : juce::Button (label), primary (isPrimary), destructive (isDestructive)
{
    setButtonText (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DialogButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto area = getLocalBounds().toFloat();
    // The inset is half the 1.5 edge, so the stroke ends at the bounds instead of being clipped.
    // The clamps keep tiny buttons from getting a negative size.
    area = {area.getX() + 0.75f, area.getY() + 0.75f, juce::jmax (0.0f, area.getWidth() - 1.5f),
            juce::jmax (0.0f, area.getHeight() - 1.5f)};
    const auto fill = !highlighted && !down ? juce::Colour (0xff111113)
                                            : juce::Colour (0xff1f2023).brighter (down ? 0.04f : 0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 8.0f);

    // The count includes this button and is taken at paint time, so a sibling added later changes
    // the edge at the next repaint.
    int dialogButtons = 0;
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            dialogButtons += dynamic_cast<DialogButton*> (child) != nullptr ? 1 : 0;
    // A lone button keeps the grey edge even when primary; with two, the primary one turns gold. A
    // destructive button stays grey in both cases, and a primary one without a parent is gold.
    const bool accentEdge = primary && !destructive && (getParentComponent() == nullptr || dialogButtons != 1);
    g.setColour (accentEdge ? juce::Colour (highlighted ? 0xffd2ac5c : 0xffc9a04a)
                            : juce::Colour (0xff5e6065).brighter (highlighted ? 0.3f : 0.0f));
    g.drawRoundedRectangle (area, 8.0f, 1.5f);

    const auto label = destructive ? juce::Colour (0xffe69e95).brighter (highlighted ? 0.12f : 0.0f)
                                   : juce::Colour (0xfff2f2f2);
    const auto f = font (false, 13.69338f);
    g.setColour (label);
    g.setFont (f);
    if (!showsExternalArrow)
    {
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
        return;
    }
    // Text, gap and arrow are centred as one group. With h 13.69 the arrow is about 7.53 and the
    // gap 5.61, so a 60 wide label in a 120 wide button starts at about 23.4.
    const float h = f.getHeight(), a = 0.55f * h, gap = 0.41f * h;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, getButtonText(), 0.0f, 0.0f);
    const float w = glyphs.getBoundingBox (0, -1, true).getWidth();
    const float x = ((float)getWidth() - w - gap - a) / 2;
    // The 2 spare pixels keep rounding in the measured width from cutting off the last glyph.
    g.drawText (getButtonText(), juce::Rectangle<float> (x, 0.0f, w + 2, (float)getHeight()),
                juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xfff2f2f2).withAlpha (0.7f));
    halvek::drawExternalArrow (g, {x + w + gap, ((float)getHeight() - a) / 2, a, a});
}

void installDialogLook()
{
    auto& look = halvek::dialogLook();
    // makeButton doubles as the installed mark, so a look that already has a button factory is
    // left untouched.
    if (look.makeButton)
        return;
    look.metrics = {32, 38, 6, 26, 40, 9, 30, 314, 480, 137, 14, 53, 1};
    look.accentPrimary = true;
    look.uppercaseTitle = false;
    look.titleFont = [] { return font (true, 20.905924f); };
    look.messageFont = [] { return font (false, 13.937283f); };
    look.messageColour = juce::Colour (0xffafb6bb);
    look.makeButton = [] (const juce::String& label, bool primary, bool destructive) -> std::unique_ptr<juce::Button>
    { return std::make_unique<DialogButton> (label, primary, destructive); };
    look.paintBackground = [] (juce::Graphics& g, const juce::Component& c)
    {
        auto area = c.getLocalBounds().toFloat();
        // Half of the 1 pixel border, so the outline stays inside the component.
        area = {area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                juce::jmax (0.0f, area.getHeight() - 1.0f)};
        g.setColour (juce::Colour (0xff18191b));
        g.fillRoundedRectangle (area, 15.679442f);
        g.setColour (juce::Colour (0xff3a3d43));
        g.drawRoundedRectangle (area, 15.679442f, 1.0f);
    };
    // Measured from the right edge: a width of 314 puts the button at x 280 to 308, leaving 6
    // pixels beside it.
    look.closeButtonBounds = [] (int width) { return juce::Rectangle<int> (width - 34, 4, 28, 28); };
}
} // namespace kiru::style
