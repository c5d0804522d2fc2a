// The look of the header's menus: a scaled copy of the editor's look with slightly wider items,
// held by its user and replaced only when the scale changes.
#pragma once

#include "editor/look/LookAndFeel.h"

#include <memory>

namespace halvek::HeaderMenuLook
{
class Look : public LookAndFeel
{
public:
    using LookAndFeel::LookAndFeel;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& width,
                                    int& height) override;
};

using Holder = std::unique_ptr<Look>;

// The held look at the scale of the menu font (height / 20), with the component's style copied in
// when its look-and-feel is the product's.
Look& lookFor (Holder& holder, juce::Component& component, const juce::Font& menuFont);
} // namespace halvek::HeaderMenuLook
