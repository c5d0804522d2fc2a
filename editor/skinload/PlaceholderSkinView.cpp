// The stand-in skin view's drawing.
#include "editor/skinload/PlaceholderSkinView.h"

namespace halvek::drums::skin
{
namespace
{
constexpr float titleHeight = 18.0f, lineHeight = 13.0f, margin = 24.0f;
} // namespace

PlaceholderSkinView::PlaceholderSkinView (std::shared_ptr<const SkinDocument> skin)
    : SkinViewBase (std::move (skin))
{
    setSize (document().canvasWidth(), document().canvasHeight());
    // Opaque tells JUCE not to draw what lies behind, so paint has to fill the whole bounds before
    // anything else.
    setOpaque (true);
}

PlaceholderSkinView::PlaceholderSkinView (juce::Point<int> size, juce::String skinPath,
                                          juce::StringArray lines)
    : SkinViewBase (emptySkin()), failedSkin (std::move (skinPath)), problems (std::move (lines))
{
    setSize (size.x, size.y);
    setOpaque (true);
}

void PlaceholderSkinView::paint (juce::Graphics& g)
{
    const auto& look = getLookAndFeel();
    g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId).brighter (0.08f));
    const auto text = look.findColour (juce::Label::textColourId);
    g.setColour (text.withAlpha (0.6f));
    g.drawRect (getLocalBounds(), 1);
    // Both must be empty: a path without problems still gets the error text.
    if (problems.isEmpty() && failedSkin.isEmpty())
    {
        g.setFont (juce::Font (titleHeight));
        g.drawText (juce::String (pageShown()), getLocalBounds(), juce::Justification::centred);
        return;
    }
    auto area = getLocalBounds().toFloat().reduced (margin);
    g.setColour (text);
    g.setFont (juce::Font (titleHeight, juce::Font::bold));
    g.drawText ("The skin could not be shown", area.removeFromTop (titleHeight * 1.5f),
                juce::Justification::topLeft);
    g.setFont (juce::Font (lineHeight));
    g.setColour (text.withAlpha (0.75f));
    g.drawFittedText (failedSkin, area.removeFromTop (lineHeight * 2.0f).toNearestInt(),
                      juce::Justification::topLeft, 2);
    g.setColour (text);
    for (const auto& line : problems)
    {
        // Stops when less than one line height is left; the remaining problems are not drawn.
        if (area.getHeight() < lineHeight)
            break;
        // A line over 140 characters gets two rows, 13 * 1.3 * 2 = 33.8 pixels instead of 16.9.
        const int rows = line.length() > 140 ? 2 : 1;
        g.drawFittedText (line, area.removeFromTop (lineHeight * 1.3f * (float)rows).toNearestInt(),
                          juce::Justification::topLeft, rows, 1.0f);
    }
}
} // namespace halvek::drums::skin
