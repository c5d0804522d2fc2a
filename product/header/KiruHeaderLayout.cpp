// The product header's layout and drawing: logo mark, wordmark, kit panel, divider and master label.
#include "product/header/KiruHeader.h"

#include "product/header/HeaderPalette.h"

namespace kiru
{
namespace
{
// Undo 26, 2, redo 26, 8, slot A 24, 3, slot B 24.
constexpr int historyWidth = 113;
} // namespace

// The path is built on the first call and shared afterwards. Even-odd filling makes the second
// outline a hole whichever way it winds.
const juce::Path& KiruHeader::logoPath()
{
    // A tall mark: a pointed blade over a round foot, cut through by a slanted slot.
    static const juce::Path path = []
    {
        auto p = juce::Drawable::parseSVGPath ("M75 0 L150 95 L112 150 L150 205 A75 70 0 0 1 0 205 L38 150 L0 95 Z "
                                               "M75 60 L40 100 L75 140 L110 100 Z");
        p.setUsingNonZeroWinding (false);
        return p;
    }();
    return path;
}

void KiruHeader::resized()
{
    const auto bounds = getLocalBounds();
    auto area = bounds.withTrimmedLeft (16).withTrimmedRight (16);
    // A header narrower than its margins would otherwise leave a negative width, which is no valid
    // upper limit for the clamp in take.
    if (area.getWidth() < 0)
        area.setWidth (0);
    // Cuts a piece off one end, never more than is left, so in a narrow header the pieces taken
    // last shrink first.
    const auto take = [] (juce::Rectangle<int>& from, int width, bool left)
    {
        width = juce::jlimit (0, from.getWidth(), width);
        return left ? from.removeFromLeft (width) : from.removeFromRight (width);
    };

    const auto mark = logoPath().getBounds();
    // The mark is 150 units wide and about 275 tall, so a height of 34.6 gives 19 pixels.
    // paintWordmark uses the same height.
    logo = take (area, juce::roundToInt (34.6f * mark.getWidth() / mark.getHeight()), true);
    take (area, 16, true);
    wordmark = take (area, (int) std::ceil (headerFonts::wordmarkFont().getStringWidthFloat (headerFonts::wordmark)), true);
    take (area, 20, true);

    const auto menuSlot = take (area, 44, false);
    // The button keeps its full 44 pixels even when its slot was cut short.
    menu.setBounds (juce::Rectangle<int> (44, 44).withCentre ({menuSlot.getCentreX(), bounds.getY() + bounds.getHeight() / 2}));
    take (area, 16, false);

    auto row = area.withY (bounds.getY() + (bounds.getHeight() - 44) / 2).withHeight (44);
    const auto font = headerFonts::kitButtonFont();
    float widest = 0.0f;
    for (auto& button : kitButtons)
        widest = juce::jmax (widest, font.getStringWidthFloat (button->getButtonText()));
    const int kw = juce::jmax (0, (int) std::ceil (widest));
    // Two buttons of kw + 36, the 3 between them and 4 at each end: 2 * kw + 83. With kw 70 that
    // is 223. A third button would need a new sum.
    kitPanel = take (row, 2 * kw + 83, true);
    {
        const auto inner = kitPanel.reduced (4, 0);
        const int together = 2 * kw + 75;
        // In a squeezed panel this offset turns negative, so the buttons keep their size and
        // overhang both sides equally.
        int x = inner.getX() + (inner.getWidth() - together) / 2;
        for (auto& button : kitButtons)
        {
            button->setBounds (x, kitPanel.getY() + 4, kw + 36, 36);
            x += kw + 36 + 3;
        }
    }

    const auto slot = take (row, 168, false);
    // The label's 58, a gap of 8 and the fader's 102 make 168. If only 100 remain, reach is 34 and
    // the block overhangs its slot by that much on each side.
    const int reach = (168 - slot.getWidth()) / 2;
    const int masterX = slot.getX() - reach;
    masterLabel = {masterX, row.getY() + 4, 58, 36};
    fader.setBounds (masterX + 66, row.getY() + 11, 102, 22);

    const auto gap = take (row, 16, false);
    dividerX = gap.getX();

    // Undo and redo, then the slots A and B, between the preset row and the divider (the preset
    // button keeps 22 pixels of its row free at its ends).
    {
        take (row, 10, false);
        auto history = take (row, historyWidth, false);
        // Places a component at the left of what remains of history, so the calls below must run
        // in screen order.
        const auto place = [&] (juce::Component& c, int width, int gapAfter)
        {
            c.setBounds (take (history, width, true).withY (row.getY() + 4).withHeight (36));
            take (history, gapAfter, true);
        };
        place (undo, 26, 2);
        place (redo, 26, 8);
        place (slotA, 24, 3);
        place (slotB, 24, 0);
    }

    const int presetWidth = row.getWidth();
    const int shift = presetWidth >= 44 ? 0 : (44 - presetWidth) / 2;
    // The button takes what all other pieces left over: a row of 300 gives it 256 pixels, starting
    // 22 in.
    preset.setBounds (row.getX() + 22 + shift, row.getY() + 4, juce::jmax (0, presetWidth - 44), 36);
    previous.setBounds (preset.getX(), row.getY() + 4, 30, 36);
    // This puts the right edge of next on the preset button's right edge; both steps lie within
    // its ends.
    next.setBounds (preset.getX() + presetWidth - 74, row.getY() + 4, 30, 36);
}

void KiruHeader::paintWordmark (juce::Graphics& g)
{
    g.setColour (palette::accent);
    const auto target = juce::Rectangle<float> ((float) logo.getX(), 11.0f, (float) logo.getWidth(), 34.6f);
    g.fillPath (logoPath(), logoPath().getTransformToScaleToFit (target, true));
    g.setColour (palette::brightText);
    g.setFont (headerFonts::wordmarkFont());
    g.drawText (headerFonts::wordmark, wordmark, juce::Justification::centredLeft, false);
}

void KiruHeader::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2b2c31), 0.0f, juce::Colour (0xff1f2024), (float) getHeight()));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    paintWordmark (g);

    const auto panel = kitPanel.toFloat();
    // The half-pixel inset lets the one-pixel outline cover whole pixels instead of blurring over
    // two.
    const auto box = juce::Rectangle<float> (panel.getX() + 0.5f, panel.getY() + 0.5f, juce::jmax (0.0f, panel.getWidth() - 1.0f),
                                             juce::jmax (0.0f, panel.getHeight() - 1.0f));
    g.setColour (palette::panel);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    const float top = (float) (getHeight() - 44) / 2.0f;
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect ((float) dividerX - 1.0f, top, 1.0f, 44.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect ((float) dividerX, top, 1.0f, 44.0f);

    g.setColour (palette::normalText);
    // The label area doubles as the fader's value readout, so font and text must switch on the
    // same flag.
    g.setFont (fader.valueShown ? headerFonts::masterValueFont() : headerFonts::masterLabelFont());
    g.drawText (fader.valueShown ? fader.valueText : juce::String ("MASTER"), masterLabel, juce::Justification::centredLeft, false);
}
} // namespace kiru
