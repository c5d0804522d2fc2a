// The last dismissed menu's opener and time.
#include "editor/shell/MenuDismissal.h"

namespace halvek::detail
{
namespace
{
struct Record
{
    juce::Component::SafePointer<juce::Component> opener;
    double time = 0.0;
    bool set = false;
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

void noteMenuDismissed (juce::Component* opener)
{
    auto& last = record();
    last.opener = opener;
    last.time = menuClock()();
    last.set = true;
}

bool menuJustDismissed (juce::Component* opener)
{
    auto& last = record();
    const auto taken = last;
    last = {};
    return taken.set && opener != nullptr && taken.opener.getComponent() == opener &&
           menuClock()() - taken.time < menuReopenGuardMs;
}
} // namespace halvek::detail
