// The footer below the content: a hover tip, a status text with an optional progress bar, and the
// stop report, which a click clears. The editor's tick writes its texts; the footer only draws.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::drums
{
class FooterBar : public juce::Component
{
public:
    FooterBar();
    ~FooterBar() override = default;

    virtual int preferredHeight() const { return 22; }
    // Per editor tick: the footer's own readouts.
    virtual void updateReadouts (double now) {}

    std::function<void()> onClick;
    juce::String tipText, statusText, stopText;
    float progress = -1.0f; // -1: no bar

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
};
} // namespace halvek::drums
