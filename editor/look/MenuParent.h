// Where a menu window lives. Without a more specific answer: walking up from the component, the
// topmost transformed component, else the nearest editor, else the top-level component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::detail
{
juce::Component* defaultMenuParent (juce::Component* opener);
// Where the menu window of this opener lives, as its nearest menu presentation says: null for a
// desktop window; else the presentation's dialog layer when it holds the opener, else its menu
// parent, else the default parent.
juce::Component* menuParentFor (juce::Component* opener);
} // namespace halvek::detail
