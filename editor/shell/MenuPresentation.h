// What a component that presents menus and dialogs tells the menus opened inside it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
enum class MenuStyle
{
    desktop = 0,  // a window of its own on the desktop
    embedded = 1, // drawn inside a parent component, following its window's scale
};

class MenuPresentation
{
public:
    virtual ~MenuPresentation() = default;
    virtual MenuStyle menuStyle() const = 0;
    virtual juce::Component* menuParent() const = 0;
    virtual juce::Component* dialogLayer() const { return nullptr; }
    virtual juce::LookAndFeel* menuLook() const { return nullptr; }
};

// The nearest component, starting at the given one and walking up its parents, that presents menus.
MenuPresentation* findMenuPresentation (juce::Component* component);
} // namespace halvek
