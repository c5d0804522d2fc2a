// The footer below the content: the hovered control's tip on the left, replaced by a warning in
// red while there is one, and an information text with an optional progress bar on the right. A
// click on the warning clears what it reports. The editor's tick writes the texts; the footer
// draws them. Message thread only.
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

    // Installed by the editor: clears the processor's record of audio dropouts.
    std::function<void()> onWarningClick;
    juce::String status;  // left: the tip of the control under the mouse
    juce::String info;    // right: kit loading and the like
    juce::String warning; // shown in red instead of the status while not empty
    float progress = -1.0f; // of `info`, 0..1; -1: none

    virtual int preferredHeight() const { return 22; }
    // Per editor tick: the footer's own readouts.
    virtual void updateReadouts (double nowMs) {}

    // Stores the warning, points the cursor at it while there is one, repaints on a change.
    void setWarning (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
};
} // namespace halvek::drums
