// An X error handler that ignores errors, for windows on a virtual display without a window manager.
#include <X11/Xlib.h>

namespace halvek::drums::testing
{
void ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
} // namespace halvek::drums::testing
