// What a component that presents menus and dialogs for its subtree tells the menus, their look and
// the dialog overlays opened inside it. The nearest implementing ancestor answers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class MenuPresentation
{
public:
    virtual ~MenuPresentation() = default;
    // 1: menus are placed inside the window; any other value makes them desktop windows.
    virtual int menuHosting() const = 0;
    // Component to parent menus in, or null.
    virtual juce::Component* menuParent() const = 0;
    // Component hosting dialog overlays, or null.
    virtual juce::Component* dialogLayer() const { return nullptr; }
    // Look-and-feel for menus, or null.
    virtual juce::LookAndFeel* menuLook() const { return nullptr; }
};

// The nearest component, starting at the given one and walking up its parents, that presents menus.
MenuPresentation* findMenuPresentation (juce::Component* component);
} // namespace halvek
