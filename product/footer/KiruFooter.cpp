// The product footer's readouts, layout, drawing and clicks.
#include "product/footer/KiruFooter.h"

#include "editor/bars/Readouts.h"
#include "editor/look/KiruStyle.h"
#include "editor/shell/TestId.h"
#include "processor/drum/DrumProcessor.h"

namespace kiru
{
namespace
{
// Draws the footer's message, note light and load readout, and passes clicks on to callbacks.
// updateReadouts() has to be called repeatedly with a millisecond clock; it compares the
// processor's counters with stored values and repaints the readout area only on a change.
// resized() takes its areas from the right, and paint() gives the message what is left. A warning
// outranks status, and status outranks info, in both text and colour.
const juce::Colour background{0xff17181b}, topLine{0xff0b0b0d}, warningColour{0xffe5534b}, statusColour{0xffe6e8eb},
    infoColour{0xffdfe1e5}, gold{0xffc9a04a}, unlit{0xff3a3b40}, readoutColour{0xff7d828a};
} // namespace

juce::Font KiruFooter::footerFont()
{
    return style::font (false, 13.0f);
}

juce::String KiruFooter::sizingText()
{
    // Sizing the area by a fixed sample of wide readings keeps the layout still while the numbers
    // change.
    const auto dot = halvek::drums::readoutSeparator();
    return "CPU 100%" + dot + "Voices 999" + dot + "9999 MB";
}

KiruFooter::KiruFooter (halvek::drums::DrumProcessor& p) : processor (p)
{
    keys.setTooltip ("Show or hide the keyboard");
    keys.onClick = [this]
    {
        if (onKeys)
            onKeys();
    };
    halvek::setTestId (keys, "footer.keys");
    addAndMakeVisible (keys);
    // Taking the current count first keeps notes played earlier from lighting the lamp.
    // readoutAtMs starts far in the past, so the call below fills the readout at once.
    activityCount = processor.noteOnCount.load();
    updateReadouts (0.0);
}

void KiruFooter::updateReadouts (double nowMs)
{
    lastTick = nowMs;
    // The hand cursor appears under the same conditions that mouseUp() acts on.
    const bool pointing = warning.isNotEmpty() || (info.isNotEmpty() && onInfoClick);
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (const int count = processor.noteOnCount.load(); count != activityCount)
    {
        activityCount = count;
        // A note seen at 500 ms keeps the light on until 600, and another in between extends it.
        litUntilMs = nowMs + 100.0;
    }
    const bool nowLit = litUntilMs > nowMs;
    const bool lightChanged = nowLit != lit;
    lit = nowLit;

    bool textChanged = false;
    // The text is refreshed at most every 250 ms, while the light is checked on each call.
    if (nowMs - readoutAtMs >= 250.0)
    {
        readoutAtMs = nowMs;
        const auto text = halvek::drums::loadReadout (processor.renderLoad.load(), processor.voiceCount.load(),
                                                      halvek::drums::sampleMemoryMegabytes (processor));
        textChanged = text != readoutText;
        readoutText = text;
    }
    if (textChanged || lightChanged)
        repaint (readoutBounds);
}

void KiruFooter::resized()
{
    auto area = getLocalBounds();
    // Clamping to the width that remains gives a narrow footer empty areas instead of negative
    // ones.
    const auto take = [&area] (int width) { return area.removeFromRight (juce::jlimit (0, area.getWidth(), width)); };
    take (12);
    readoutBounds = take ((int) std::ceil (footerFont().getStringWidthFloat (sizingText())) + 18);
    take (12);
    keys.setBounds (take (36));
    halvek::testing::markVolatile (*this, {readoutBounds, {area.getX(), area.getY(), juce::jmax (0, area.getWidth() - 12), area.getHeight()}});
}

void KiruFooter::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (background);
    g.setColour (topLine);
    g.fillRect (0, 0, w, 1);

    g.setFont (footerFont());
    const int left = 12, right = keys.getX() - 12;
    const juce::Rectangle<int> textArea (left, 0, juce::jmax (0, right - left), h);
    const auto& text = warning.isNotEmpty() ? warning : status.isNotEmpty() ? status : info;
    g.setColour (warning.isNotEmpty() ? warningColour : status.isNotEmpty() ? statusColour : infoColour);
    g.drawText (text, textArea, juce::Justification::centredLeft, true);

    // A status tip hides the info text but not its progress line. At width 400 and progress 0.25
    // the line is 100 long.
    if (warning.isEmpty() && info.isNotEmpty() && progress >= 0.0f)
    {
        g.setColour (gold);
        g.fillRect (0.0f, (float) h - 2.0f, (float) w * juce::jlimit (0.0f, 1.0f, progress), 2.0f);
    }

    g.setColour (lit ? gold : unlit);
    g.fillEllipse ((float) readoutBounds.getX(), (float) readoutBounds.getY() + ((float) readoutBounds.getHeight() - 7.0f) / 2.0f,
                   7.0f, 7.0f);
    g.setColour (readoutColour);
    g.drawText (readoutText, readoutBounds.withTrimmedLeft (16), juce::Justification::centredLeft, false);
}

void KiruFooter::mouseUp (const juce::MouseEvent& e)
{
    // With a warning up the base class handles the click alone, so onInfoClick cannot run.
    if (warning.isNotEmpty())
    {
        FooterBar::mouseUp (e);
        return;
    }
    if (info.isNotEmpty() && onInfoClick && ! e.mouseWasDraggedSinceMouseDown())
        onInfoClick();
}

void KiruFooter::KeysButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth(), h = getHeight();
    // Centres a box 22 high: a height of 32 gives t = 5.
    const int t = (h - 22) / 2;
    const bool on = getToggleState();
    const juce::Rectangle<float> box (0.5f, (float) t + 0.5f, (float) juce::jmax (0, w - 1), 21.0f);
    // Pressed wins over toggled on, which wins over hovered.
    g.setColour (juce::Colour (down ? 0xff33363b : on ? 0xff2c2e33 : highlighted ? 0xff2a2c31 : 0xff222428));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (on && highlighted ? 0xff5c6067 : on ? 0xff4d5056 : highlighted ? 0xff4a4d53 : 0xff3a3d42));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    g.setColour (highlighted ? juce::Colour (0xffe6e8eb) : on ? juce::Colour (0xffa3a8af) : juce::Colour (0xffa3a8af).withAlpha (0.6f));
    const int ix = (w - 25) / 2, iy = t + 3;
    g.drawRoundedRectangle ((float) ix + 0.5f, (float) iy + 0.5f, 24.0f, 14.0f, 1.5f, 1.0f);
    for (const int gap : {5, 10, 15, 20})
        g.fillRect (ix + gap, iy, 1, 15);
    // Each black key is 3 wide and centred on a gap line: 4 to 6 covers the line at 5. The line at
    // 15 has none.
    for (const int black : {4, 9, 19})
        g.fillRect (ix + black, iy, 3, 9);
}
} // namespace kiru
