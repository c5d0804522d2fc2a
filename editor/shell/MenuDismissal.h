// The re-open guard of menu buttons: a click on the button that itself closed the button's menu a
// moment ago does not open it again. One process-wide record; message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::detail
{
// How long after a dismissal the same opener's menu stays shut, in milliseconds.
inline constexpr double menuReopenGuardMs = 600.0;

// The high-resolution millisecond clock the guard reads; tests install their own.
std::function<double()>& menuClock();
// The component under the main mouse pointer (default: the desktop's answer); tests install their own.
std::function<juce::Component*()>& componentUnderPointer();

// Records the opener when the pointer is over it (else nothing), and the time.
void noteMenuDismissed (juce::Component* opener);
// Takes and clears the record; true when it names this opener and is less than 600 ms old.
bool menuJustDismissed (juce::Component* opener);
// The pointer is over the showing opener, or over its parent when the opener lets clicks through.
bool pointerOverOpener (juce::Component* opener);
} // namespace halvek::detail
