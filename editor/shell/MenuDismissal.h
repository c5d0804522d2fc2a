// The re-open guard of menus: a click on the opener that itself closed the opener's menu a moment
// ago does not open it again. One process-wide record; message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::detail
{
// How long after a dismissal the same opener's menu stays shut, in milliseconds.
inline constexpr double menuReopenGuardMs = 600.0;

// The high-resolution millisecond clock the guard reads; tests install their own.
std::function<double()>& menuClock();

// Records a weak reference to the opener (or none) and the time, replacing any earlier record.
void noteMenuDismissed (juce::Component* opener);
// Takes and clears the record; true when it names this opener and is less than 600 ms old.
bool menuJustDismissed (juce::Component* opener);
} // namespace halvek::detail
