// Closes open popup menus when a mouse button goes down outside the editor's window and outside
// every menu window, or when the editor moves or changes size. Polls every 30 ms while the window
// shows or a menu is open, and asks for the pointer (a round trip to the display server) only
// while a menu is open; message thread.
#pragma once

#include "editor/shell/RefreshTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek
{
class MenuAutoDismiss : private juce::ComponentListener, private RefreshTimer
{
public:
    explicit MenuAutoDismiss (juce::Component& editor);
    ~MenuAutoDismiss() override;

    // Replaceable hooks; the four queries must never be left empty.
    std::function<void()> onDismiss;
    std::function<bool()> menuOpen;
    std::function<juce::Point<int>()> mousePosition;
    std::function<juce::Rectangle<int>()> windowBounds;
    std::function<bool()> mouseButtonDown;
    std::function<bool (juce::Point<int>)> isOverMenu;

    // One poll, as the timer runs it.
    void poll();

    // A hidden or minimised window stops the polling once no menu is open; showing starts it.
    void setWindowShowing (bool showing);
    bool isPolling() const { return isTimerRunning(); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void timerCallback() override { poll(); }

    juce::Component& editor;
    bool wasDown = false;
    bool windowShowing = true;
};
} // namespace halvek
