// The plain footer's drawing.
#include "editor/bars/FooterBar.h"

#include "editor/shell/TestId.h"

namespace halvek::drums
{
FooterBar::FooterBar()
{
    setTestId (*this, "footer.status");
}

void FooterBar::paint (juce::Graphics& g)
{
    const auto& look = getLookAndFeel();
    g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId).darker (0.3f));
    auto area = getLocalBounds().reduced (8, 0);
    const auto text = look.findColour (juce::Label::textColourId);
    g.setFont (juce::Font (13.0f));

    auto left = area.removeFromLeft (area.getWidth() / 2);
    if (stopText.isNotEmpty())
    {
        g.setColour (juce::Colours::orange);
        g.drawText (stopText, left, juce::Justification::centredLeft, true);
    }
    else
    {
        if (progress >= 0.0f)
        {
            const auto bar = left.removeFromRight (juce::jmin (120, left.getWidth() / 3)).reduced (4, 7).toFloat();
            g.setColour (text.withAlpha (0.25f));
            g.fillRect (bar);
            g.setColour (text.withAlpha (0.8f));
            g.fillRect (bar.withWidth (bar.getWidth() * juce::jlimit (0.0f, 1.0f, progress)));
        }
        g.setColour (text);
        g.drawText (statusText, left, juce::Justification::centredLeft, true);
    }
    g.setColour (text.withAlpha (0.7f));
    g.drawText (tipText, area, juce::Justification::centredRight, true);
}

void FooterBar::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && getLocalBounds().contains (e.getPosition()))
        onClick();
}
} // namespace halvek::drums
