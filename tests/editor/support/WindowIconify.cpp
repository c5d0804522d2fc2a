// Kept out of the unity batches: Xlib's macros (None, Status, Bool) would reach the sources after it.
#include "tests/editor/support/WindowIconify.h"

#include "tests/editor/support/XDisplayOpen.h"

namespace halvek::test
{
// Plays the window manager for a JUCE window over a second X connection, writing WM_STATE and
// mapping or unmapping it. The constructor reads the window's handle once, and opened() must be
// true before the other calls, which use display and handle unchecked. Each request ends in XSync,
// so the server has processed it on return.
struct WindowIconify::Connection
{
    Display* display = nullptr;
    ::Window window = 0;

    void set (long state, bool mapped)
    {
        // Marked first, so the new state is already readable when the map or unmap event arrives.
        mark (state);
        map (mapped);
    }

    void mark (long state)
    {
        const auto atom = XInternAtom (display, "WM_STATE", False);
        // Format 32 makes Xlib read an array of long, even where long has 64 bits.
        long value[2] = {state, 0};
        XChangeProperty (display, window, atom, atom, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*> (value), 2);
        XSync (display, False);
    }

    void map (bool mapped)
    {
        if (mapped)
            XMapWindow (display, window);
        else
            XUnmapWindow (display, window);
        XSync (display, False);
    }
};

WindowIconify::WindowIconify (juce::Component& window) : connection (std::make_unique<Connection>())
{
    connection->display = openTestDisplayConnection();
    if (auto* peer = window.getPeer())
        connection->window = reinterpret_cast<::Window> (peer->getNativeHandle());
}

WindowIconify::~WindowIconify()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool WindowIconify::opened() const
{
    return connection->display != nullptr && connection->window != 0;
}

void WindowIconify::minimise()
{
    connection->set (3, false); // IconicState
}

void WindowIconify::restore()
{
    connection->set (1, true); // NormalState
}

void WindowIconify::mapOnly()
{
    connection->map (true);
}

void WindowIconify::markNormal()
{
    connection->mark (1);
}
} // namespace halvek::test
