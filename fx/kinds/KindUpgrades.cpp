// Upgrade rules of bus_comp and channel_eq. Values that are not finite are left alone: they read
// as the parameter's default wherever they are used.
#include "fx/kinds/KindUpgrades.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx::kinds
{
void upgradeBusComp (std::int32_t savedVersion, StoredParameters& parameters)
{
    if (savedVersion > 1)
        return;
    const auto ratio = parameters.find ("ratio");
    if (ratio == parameters.end() || !std::isfinite (ratio->second))
        return;
    const float step = std::round (std::clamp (ratio->second, 0.0f, 2.0f)); // halves away from zero
    ratio->second = 2.0f * step + 1.0f;
}

void upgradeChannelEq (std::int32_t savedVersion, StoredParameters& parameters)
{
    if (savedVersion > 2)
        return;
    const auto voicing = parameters.find ("voicing");
    if (voicing == parameters.end() || std::round (voicing->second) != 1.0f)
        return;
    if (savedVersion <= 1)
        for (const char* id : {"lmf_q", "hmf_q"})
        {
            auto& q = parameters.try_emplace (id, 1.0f).first->second;
            if (std::isfinite (q))
                q = 3.0f - std::clamp (q, 0.5f, 2.5f);
        }
    voicing->second = 0.0f;
}
} // namespace halvek::fx::kinds
