// An editor's desktop window minimised and restored as a window manager does it on X11 (the test
// displays run none): unmapped with WM_STATE Iconic, then WM_STATE Normal and mapped again.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvek::test
{
class WindowIconify
{
public:
    // On the display JUCE opened (DISPLAY); the component must be on the desktop.
    explicit WindowIconify (juce::Component& window);
    ~WindowIconify();

    bool opened() const;
    void minimise();
    void restore();
    // A restore as some window managers make it: the window mapped first (a wake-up for JUCE's
    // peer), marked normal only afterwards (a property change, which wakes nothing).
    void mapOnly();
    void markNormal();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace halvek::test
