// Painting the numbered steps.
#include "content/kitmanager/NumberedSteps.h"

namespace halvek
{
// The three fonts get plain sizes here; ink and accent stay at JUCE's default transparent black
// until they are assigned.
NumberedSteps::NumberedSteps()
    : titleFont (juce::Font (14.0f)), currentFont (juce::Font (14.0f)), detailFont (juce::Font (12.5f))
{
    // With both flags off, clicks pass through to whatever lies behind the list.
    setInterceptsMouseClicks (false, false);
}

void NumberedSteps::paint (juce::Graphics& g)
{
    const float w = (float)getWidth();
    for (int e = 0; e < (int)steps.size(); ++e)
    {
        // Rows sit at fixed offsets, so a list of 4 steps needs 168 pixels of height to show
        // whole.
        const float y = 42.0f * (float)e;
        if (e > 0)
        {
            g.setColour (ink.withAlpha (0.1f));
            g.fillRect (0.0f, y, w, 1.0f);
        }
        const juce::Rectangle<float> circle (0.0f, y + 9.0f, 24.0f, 24.0f);
        // With current = 2, rows 0 and 1 get the pale accent and a check, row 2 the full accent,
        // and later rows the grey. If current equals the number of steps, no row matches it.
        g.setColour (e < current ? accent.withAlpha (0.3f) : e == current ? accent : ink.withAlpha (0.14f));
        g.fillEllipse (circle);
        if (e < current)
        {
            juce::Path check;
            check.startNewSubPath (7.0f, y + 21.5f);
            check.lineTo (10.5f, y + 25.0f);
            check.lineTo (17.5f, y + 17.0f);
            g.setColour (ink.withAlpha (0.85f));
            g.strokePath (check, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
        }
        else
        {
            g.setColour (e == current ? accent.contrasting (0.95f) : ink.withAlpha (0.6f));
            g.setFont (currentFont.withHeight (12.5f));
            g.drawText (juce::String (e + 1), circle, juce::Justification::centred, false);
        }
        g.setColour (ink.withAlpha (e == current ? 0.95f : 0.8f));
        g.setFont (e == current ? currentFont : titleFont);
        // The title's box ends at y + 25 and the detail's runs from y + 26 to y + 42, the row's
        // exact bottom.
        g.drawText (steps[(size_t)e].title, juce::Rectangle<float> (40.0f, y + 3.0f, w - 40.0f, 22.0f),
                    juce::Justification::bottomLeft, true);
        if (const auto& detail = steps[(size_t)e].detail; detail.isNotEmpty())
        {
            g.setColour (ink.withAlpha (0.5f));
            g.setFont (detailFont);
            g.drawText (detail, juce::Rectangle<float> (40.0f, y + 26.0f, w - 40.0f, 16.0f),
                        juce::Justification::topLeft, true);
        }
    }
}
} // namespace halvek
