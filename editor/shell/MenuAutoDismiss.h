// Closes open popup menus when a mouse button goes down outside the editor's window and outside
// every menu window, or when the editor moves or changes size. Polls every 30 ms only while a menu
// is open: its owner calls watchOpenMenus() when one may have opened, and the first poll that
// finds none stops the polling. Message thread.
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

    // Starts the polling when a menu is open and nothing polls yet. A button already down then
    // went down before the menu opened: no outside press.
    void watchOpenMenus();
    bool isPolling() const { return isTimerRunning(); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void timerCallback() override { poll(); }

    juce::Component& editor;
    bool wasDown = false;
};
} // namespace halvek
