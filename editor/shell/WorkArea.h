// The part of a display that windows may take. JUCE 7 answers the whole display for its user
// area on Linux; desktops announce the part their panels leave free as the root window's
// _NET_WORKAREA, which narrows it here.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
// The display's user area within the desktop's work area (both in JUCE's logical pixels); the user
// area alone where the desktop announces none or the two do not meet.
juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display);
} // namespace halvek
