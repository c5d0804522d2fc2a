// Xvfb runs without a window manager, so the atoms that JUCE 7 looks up only "if they exist"
// (WM_STATE among them) are missing and its first desktop window dies on a BadAtom error. Linked
// into a test program, this makes them on the display before main starts JUCE. JUCE installs its
// own X error handler only in a standalone application; a test program gets one here that reports
// an error and goes on, where Xlib's default would end the process over a property a window
// manager would have answered (another, as yet unlisted atom on a display shared by other tests).
#include "tests/editor/support/XDisplayOpen.h"
#include "tests/support/TestDisplay.h"

#include <cstdio>

namespace
{
struct WindowManagerAtoms
{
    // Kept open (and reachable) for the whole run: the server forgets its atoms when its last
    // client leaves.
    Display* display = nullptr;

    WindowManagerAtoms()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent* event) {
            std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);
            return 0;
        });
        // This runs before main: the atoms go on the display the test's JUCE will open.
        halvek::test::takeTestDisplay();
        display = halvek::test::openTestDisplayConnection();
        if (display == nullptr)
        {
            std::fprintf (stderr, "no display for the window-manager atoms\n");
            return;
        }
        const char* names[] = {"WM_PROTOCOLS",   "WM_TAKE_FOCUS", "WM_DELETE_WINDOW",     "_NET_WM_PING",
                               "WM_CHANGE_STATE", "WM_STATE",      "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                               "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS"};
        for (const auto* name : names)
            XInternAtom (display, name, False);
        XSync (display, False);
    }
} atoms;
} // namespace
