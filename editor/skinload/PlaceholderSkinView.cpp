// The stand-in skin view's drawing.
#include "editor/skinload/PlaceholderSkinView.h"

namespace halvek::drums::skin
{
PlaceholderSkinView::PlaceholderSkinView (std::shared_ptr<const SkinDocument> skin) : SkinViewBase (std::move (skin))
{
    setSize (document().canvasWidth(), document().canvasHeight());
    setOpaque (true);
}

void PlaceholderSkinView::paint (juce::Graphics& g)
{
    const auto& look = getLookAndFeel();
    g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId).brighter (0.08f));
    g.setColour (look.findColour (juce::Label::textColourId).withAlpha (0.6f));
    g.drawRect (getLocalBounds(), 1);
    g.setFont (juce::Font (18.0f));
    g.drawText (juce::String (pageShown()), getLocalBounds(), juce::Justification::centred);
}
} // namespace halvek::drums::skin
