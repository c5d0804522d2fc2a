// Kept out of the unity batches: Xlib's macros (None, Status, Bool) would reach the sources after it.
#include "tests/editor/support/WindowExpose.h"

#include "tests/editor/support/XDisplayOpen.h"

namespace halvek::test
{
bool sendExpose (juce::Component& window, juce::Rectangle<int> area)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    auto* display = openTestDisplayConnection();
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.display = display;
    event.xexpose.window = reinterpret_cast<::Window> (peer->getNativeHandle());
    event.xexpose.x = area.getX();
    event.xexpose.y = area.getY();
    event.xexpose.width = area.getWidth();
    event.xexpose.height = area.getHeight();
    const bool sent = XSendEvent (display, event.xexpose.window, False, ExposureMask, &event) != 0;
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}
} // namespace halvek::test
