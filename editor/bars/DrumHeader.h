// The header above the editor's content, as the editor sees it: its height, its master fader, its
// per-tick refresh, its collapsed state, its folders and settings menu, and the hooks the editor
// and the product editor install.
#pragma once

#include "editor/presets/PresetBarController.h"
#include "editor/slider/Slider.h"
#include "settings/menu/SettingsMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::drums
{
class DrumProcessor;

class DrumHeader : public juce::Component
{
public:
    explicit DrumHeader (DrumProcessor& processor) : menu (processor) {}
    ~DrumHeader() override = default;

    // Installed by the editor (each may be empty).
    // The look of the menus the header presents; the editor's own when empty or null.
    std::function<juce::LookAndFeel*()> menuLook;
    std::function<void()> onToggleCollapsed;
    // Items at the top of the settings menu (the switch between the skinned and the generic view).
    std::function<void (juce::PopupMenu&)> addViewMenuItems;
    // The product's items of the settings menu, before "Settings...".
    std::function<void (juce::PopupMenu&)> addProductMenuItems;

    virtual int preferredHeight() const = 0;
    virtual halvek::Slider& masterFader() = 0;
    // Per editor tick, with the high-resolution millisecond counter.
    virtual void refresh (double nowMs) = 0;
    virtual void setCollapsed (bool collapsed) = 0;
    virtual void showSettingsMenu() = 0;
    virtual halvek::PresetBarController& presetBar() = 0;

    SettingsMenu& settingsMenu() { return menu; }

protected:
    // The folders and settings menu under the anchor, with the folder submenus the options ask for.
    void showMenuUnder (juce::Component& anchor, SettingsMenu::Options options)
    {
        menu.show (anchor, *this, options);
    }

private:
    SettingsMenu menu;
};
} // namespace halvek::drums
