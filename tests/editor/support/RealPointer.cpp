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
    const auto window = reinterpret_cast<::Window> (peer->getNativeHandle());
    // Only a window the server shows can take the focus: a window just made may still be on its
    // way there through the program's own connection.
    bool viewable = false;
    for (int wait = 0; wait < 200 && !viewable; ++wait)
    {
        XWindowAttributes attributes{};
        viewable =
            XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        if (!viewable)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    if (viewable)
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return viewable;
}
} // namespace halvek::test
