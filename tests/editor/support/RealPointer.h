// The display server's own pointer moved to a point of the screen, for tests whose pointer events
// come through a window's peer: where JUCE asks the server where the pointer is (a window shown
// again, entered or left), the answer then agrees with the events the test sent.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::test
{
// On the display JUCE opened (DISPLAY); false when it cannot be reached.
bool moveRealPointer (juce::Point<int> screenPoint);
// The keyboard focus given to the component's window as a window manager gives it (the test
// displays run none, so it would follow the pointer into any window, a menu's too); false when the
// display cannot be reached or the component has no window.
bool focusWindowOf (juce::Component& component);
} // namespace halvek::test
