// Kept out of the unity batches: Xlib's macros (None, Status, Bool) would reach the sources after it.
#include "tests/editor/support/RealPointer.h"

#include "tests/editor/support/XDisplayOpen.h"

namespace halvek::test
{
bool moveRealPointer (juce::Point<int> screenPoint)
{
    Display* display = openTestDisplayConnection();
    if (display == nullptr)
        return false;
    const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0,
                  juce::roundToInt (screenPoint.x * scale), juce::roundToInt (screenPoint.y * scale));
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool focusWindowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    Display* display = peer != nullptr ? openTestDisplayConnection() : nullptr;
    if (display == nullptr)
        return false;
    XSetInputFocus (display, reinterpret_cast<::Window> (peer->getNativeHandle()), RevertToParent,
                    CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace halvek::test
