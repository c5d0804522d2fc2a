// The one way popup menus are shown: the presentation's menu look, placement under the opener or at
// the pointer, one column, inside the window or as a desktop window, and the re-open guard of menu
// buttons. Message thread only.
#pragma once

#include "editor/look/MenuParent.h"

#include <functional>

namespace halvek::detail
{
// Shows the menu asynchronously and returns at once; the callback receives the chosen item id, or 0
// or less when the menu was dismissed (and 0 at once when the guard keeps a menu button's menu
// shut). A minimum width above 0 widens the menu. A look, when given, draws the menu instead of the
// presentation's.
void showMenu (juce::PopupMenu menu, juce::Component* opener, bool atMouse, std::function<void (int)> callback,
               int minimumWidth = 0, juce::LookAndFeel* look = nullptr);
} // namespace halvek::detail
