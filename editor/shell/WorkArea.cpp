// Reading the desktop's work area from the X server JUCE is connected to (built with JUCE's X
// headers, which this file alone includes).
#include "editor/shell/WorkArea.h"

#include <cmath>
#include <cstring>

namespace halvek
{
namespace
{
// The work area of the first desktop, in physical pixels; empty when there is none.
juce::Rectangle<int> announcedWorkArea()
{
#if JUCE_LINUX
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr)
        return {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WORKAREA");
    if (atom == None)
        return {};
    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::GetXProperty property (
        display, x.xRootWindow (display, x.xDefaultScreen (display)), atom, 0, 4, false, XA_CARDINAL);
    if (!property.success || property.actualType != XA_CARDINAL || property.actualFormat != 32 ||
        property.numItems != 4 || property.data == nullptr)
        return {};
    long values[4];
    std::memcpy (values, property.data, sizeof (values)); // format 32 arrives as longs
    return {(int)values[0], (int)values[1], (int)values[2], (int)values[3]};
#else
    return {};
#endif
}
} // namespace

juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display)
{
    const auto physical = announcedWorkArea();
    if (physical.isEmpty() || !(display.scale > 0.0))
        return display.userArea;
    const auto scale = display.scale;
    const auto logical = juce::Rectangle<int>::leftTopRightBottom (
        (int)std::ceil (physical.getX() / scale), (int)std::ceil (physical.getY() / scale),
        (int)std::floor (physical.getRight() / scale), (int)std::floor (physical.getBottom() / scale));
    const auto both = display.userArea.getIntersection (logical);
    return both.isEmpty() ? display.userArea : both;
}
} // namespace halvek
