// The header bar above the editor's content, as the editor sees it: its height, its master fader,
// its refresh and collapsed state, and the callbacks the editor installs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::drums
{
class DrumHeader : public juce::Component
{
public:
    ~DrumHeader() override = default;

    virtual int preferredHeight() const = 0;
    virtual juce::Slider& masterFader() = 0;
    // Per editor tick.
    virtual void refresh (double now) {}
    virtual void setCollapsed (bool collapsed) {}

    // Installed by the editor.
    std::function<juce::LookAndFeel*()> menuLook;
    std::function<void()> onCollapseToggle;
    std::function<void (juce::PopupMenu&)> menuExtension;
};
} // namespace halvek::drums
