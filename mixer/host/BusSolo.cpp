// A click on a bus solo button, with alt (all or none) and shift or the latch (add to the others).
#include "mixer/host/MixerHost.h"
#include "mixer/host/OutputRouting.h"

namespace halvek::drums::mixer
{
void MixerHost::busSoloClick (const std::string& bus, bool alt, bool shift, bool latch)
{
    const auto* kit = linkedKit();
    if (kit == nullptr)
        return;
    std::set<std::string> next;
    const bool soloed = solo.contains (bus);
    if (alt)
    {
        if (! soloed)
            for (const auto& b : kit->buses)
                next.insert (b.id);
    }
    else if (soloed)
    {
        next = solo;
        next.erase (bus);
    }
    else
    {
        if (shift || latch)
            next = solo;
        next.insert (bus);
    }
    fields.solo.set (joinLines (next));
}
} // namespace halvek::drums::mixer
