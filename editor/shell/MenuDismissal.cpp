// The last dismissed menu's opener and time.
#include "editor/shell/MenuDismissal.h"

namespace halvek::detail
{
namespace
{
struct Record
{
    // Becomes null when the component is deleted, so a later component at the same address is not
    // taken for the old opener.
    juce::WeakReference<juce::Component> opener;
    double time = 0.0;
};

Record& record()
{
    static Record last;
    return last;
}
} // namespace

std::function<double()>& menuClock()
{
    static std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    return clock;
}

std::function<juce::Component*()>& componentUnderPointer()
{
    static std::function<juce::Component*()> probe = []
    {
        auto& desktop = juce::Desktop::getInstance();
        return desktop.findComponentAt (desktop.getMainMouseSource().getScreenPosition().roundToInt());
    };
    return probe;
}

bool pointerOverOpener (juce::Component* opener)
{
    if (opener == nullptr || !opener->isShowing())
        return false;
    auto* under = componentUnderPointer()();
    if (under == nullptr)
        return false;
    if (under == opener || opener->isParentOf (under))
        return true;
    // An opener that does not take clicks itself is not what the pointer lookup finds, so its
    // direct parent counts as a hit instead.
    bool clicksSelf = false, clicksChildren = false;
    opener->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    return !clicksSelf && under == opener->getParentComponent();
}

// Replaces any earlier record, even when the pointer is elsewhere and the opener is stored as
// null.
void noteMenuDismissed (juce::Component* opener)
{
    auto& last = record();
    last.opener = opener != nullptr && pointerOverOpener (opener) ? opener : nullptr;
    last.time = menuClock()();
}

bool menuJustDismissed (juce::Component* opener)
{
    auto& last = record();
    // Copied and cleared before the test, so any call uses the record up, even one for another
    // opener. After a dismissal at 1000 ms, a first query at 1599 gives true, one at 1600 false.
    const auto taken = last;
    last = {};
    return opener != nullptr && taken.opener.get() == opener && menuClock()() - taken.time < menuReopenGuardMs;
}
} // namespace halvek::detail
