// The generic header: the product's name, a menu button, a collapse button and the master fader.
#pragma once

#include "editor/bars/DrumHeader.h"

namespace halvek::drums
{
class DrumProcessor;

class HeaderBar : public DrumHeader
{
public:
    explicit HeaderBar (DrumProcessor& processor);

    int preferredHeight() const override { return 36; }
    juce::Slider& masterFader() override { return master; }
    void setCollapsed (bool collapsed) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void showMenu();

    juce::String title;
    juce::TextButton menuButton{"Menu"};
    juce::TextButton collapseButton{"-"};
    juce::Slider master{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
};
} // namespace halvek::drums
