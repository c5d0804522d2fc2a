// The product's footer, 32 pixels along the bottom: the hovered control's tip, a warning in red, or
// the information text with a progress line along the bottom edge; the keys button that shows or
// hides the keyboard strip; a note activity light; and the CPU, voice and memory readout.
// Message thread only.
#pragma once

#include "editor/bars/FooterBar.h"

namespace halvek::drums
{
class DrumProcessor;
}

namespace kiru
{
class KiruFooter : public halvek::drums::FooterBar
{
public:
    // The button that shows or hides the keyboard strip; its toggle state says whether it shows.
    class KeysButton : public juce::Button
    {
    public:
        KeysButton() : juce::Button ("Keys") {}

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    explicit KiruFooter (halvek::drums::DrumProcessor& processor);

    std::function<void()> onKeys;
    // Installed while a click on the information text has something to show.
    std::function<void()> onInfoClick;

    int preferredHeight() const override { return 32; }
    void updateReadouts (double nowMs) override;

    // The readout's font and the text that sizes its area.
    static juce::Font footerFont();
    static juce::String sizingText();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Read by tests and the product editor.
    KeysButton& keysButton() { return keys; }
    const juce::String& readout() const { return readoutText; }
    bool lightLit() const { return lit; }
    juce::Rectangle<int> readoutArea() const { return readoutBounds; }

private:
    halvek::drums::DrumProcessor& processor;
    KeysButton keys;
    juce::String readoutText;
    int activityCount = 0;
    double lastTick = 0.0;
    double litUntilMs = 0.0;
    double readoutAtMs = -1.0e9;
    bool lit = false;
    juce::Rectangle<int> readoutBounds;
};
} // namespace kiru
