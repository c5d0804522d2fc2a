// Where a settings page opened from a control goes: over the editor that holds the control.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
// Walking up from the origin itself: the dialog layer of the first menu presentation that offers
// one; else the nearest plug-in editor at or above the origin; else its top-level component.
juce::Component* settingsHostFor (juce::Component& origin);
} // namespace halvek
