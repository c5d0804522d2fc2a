// Where a menu window lives when nothing more specific is known: walking up from the component,
// the topmost transformed component, else the nearest editor, else the top-level component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::detail
{
juce::Component* defaultMenuParent (juce::Component* opener);
} // namespace halvek::detail
