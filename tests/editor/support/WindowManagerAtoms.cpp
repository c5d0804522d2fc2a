// Xvfb runs without a window manager, so the atoms that JUCE 7 looks up only "if they exist"
// (WM_STATE among them) are missing and its first desktop window dies on a BadAtom error. Linked
// into a test program, this makes them on the display before main starts JUCE.
#include <X11/Xlib.h>

namespace
{
struct WindowManagerAtoms
{
    // Kept open (and reachable) for the whole run: the server forgets its atoms when its last
    // client leaves.
    Display* display = nullptr;

    WindowManagerAtoms()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        const char* names[] = {"WM_PROTOCOLS",   "WM_TAKE_FOCUS", "WM_DELETE_WINDOW",     "_NET_WM_PING",
                               "WM_CHANGE_STATE", "WM_STATE",      "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN"};
        for (const auto* name : names)
            XInternAtom (display, name, False);
        XSync (display, False);
    }
} atoms;
} // namespace
