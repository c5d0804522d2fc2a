// The plain footer's drawing and its warning click.
#include "editor/bars/FooterBar.h"

#include "editor/shell/TestId.h"

namespace halvek::drums
{
namespace
{
// Draws a one-row strip from four fields: info and its progress bar take their share on the right
// first, then the warning or the status fills what is left. Only setWarning repaints by itself;
// status, info and progress are plain public fields, so whoever writes them must also call
// repaint. The warning text decides the colour, the cursor and whether a click does anything.
const juce::Colour statusColour (0xffd2dce1), warningColour (0xffe5534b), infoColour (0xffdf9f60);
} // namespace

FooterBar::FooterBar()
{
    setTestId (*this, "footer.status");
}

void FooterBar::setWarning (const juce::String& text)
{
    // An unchanged text returns here, so calling this on every tick costs no repaint.
    if (text == warning)
        return;
    warning = text;
    setMouseCursor (warning.isNotEmpty() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void FooterBar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1d1e21), 0.0f, juce::Colour (0xff141517),
                                                       (float) bounds.getHeight()));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.fillRect (0, 0, bounds.getWidth(), 1);

    auto inner = bounds.withTrimmedLeft (8).withTrimmedRight (8);
    if (inner.getWidth() < 0)
        inner.setWidth (0);
    g.setFont (juce::Font (12.0f));

    // Half the inner width, at most 260: an 800-pixel footer has 784 inside and gives info 260, a
    // 300-pixel one has 284 and gives 142.
    const int rightWidth = info.isNotEmpty() ? juce::jmin (inner.getWidth(), juce::jmin (260, inner.getWidth() / 2)) : 0;
    auto right = inner.removeFromRight (rightWidth);
    if (info.isNotEmpty())
    {
        if (progress >= 0.0f)
        {
            const auto slot = right.removeFromRight (80);
            right.removeFromRight (8);
            const auto bar = juce::Rectangle<float> (80.0f, 6.0f).withCentre (slot.toFloat().getCentre());
            g.setColour (juce::Colours::black);
            g.fillRoundedRectangle (bar, 3.0f);
            g.setColour (infoColour);
            g.fillRoundedRectangle (bar.withWidth (80.0f * juce::jlimit (0.0f, 1.0f, progress)), 3.0f);
        }
        g.setColour (infoColour);
        g.drawText (info, right, juce::Justification::centredRight, true);
    }
    g.setColour (warning.isNotEmpty() ? warningColour : statusColour);
    g.drawText (warning.isNotEmpty() ? warning : status, inner, juce::Justification::centredLeft, true);
}

void FooterBar::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag does not count as a click.
    if (warning.isNotEmpty() && onWarningClick && ! e.mouseWasDraggedSinceMouseDown())
        onWarningClick();
}
} // namespace halvek::drums
