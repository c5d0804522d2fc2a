// The parts of showing a menu that do not depend on its value type: resolving style and parent
// through the nearest menu presentation, and launching the popup.
#pragma once

#include "editor/shell/MenuPresentation.h"

#include <functional>
#include <optional>

namespace halvek::detail
{
struct MenuPlacement
{
    MenuStyle style = MenuStyle::embedded;
    juce::Component* parent = nullptr;
};

// Style and parent from the given ones, else from the nearest menu presentation of the target.
MenuPlacement resolveMenuPlacement (juce::Component* target, std::optional<MenuStyle> style,
                                    juce::Component* parent);

// Shows the popup asynchronously for the target with the presentation's menu look; onClosed gets
// the result number (0 or less when dismissed).
void launchPopup (juce::PopupMenu popup, juce::Component* target, MenuPlacement placement,
                  bool atMousePosition, bool matchTargetWidth, std::function<void (int)> onClosed);
} // namespace halvek::detail
