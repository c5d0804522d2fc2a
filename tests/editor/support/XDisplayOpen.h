// A connection of a test's own to the display JUCE opens (DISPLAY), for what JUCE 7 cannot ask of
// the X server itself. Include only from sources kept out of the unity batches: Xlib's macros
// (None, Status, Bool) would reach the sources after it.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace halvek::test
{
// Null when the display cannot be reached. A display busy with other test programs may refuse a
// connection for a moment, so a refusal is retried for about a second.
inline Display* openTestDisplayConnection()
{
    Display* display = nullptr;
    for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt)
        if ((display = XOpenDisplay (nullptr)) == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return display;
}
} // namespace halvek::test
