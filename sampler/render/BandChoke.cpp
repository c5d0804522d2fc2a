// The band-aware choke's gains.
#include "sampler/render/BandChoke.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
float chokeAttenuationDb (DampBlock block, int band, float progress) noexcept
{
    const float p = std::max (progress, 0.0f);
    const float db = block.firstDropDb() * std::min (p, 1.0f) + block.rateDb (band) * std::max (p - 1.0f, 0.0f);
    return std::min (db, block.rangeDb());
}

BandTracker::Bands chokeGains (const BandTracker& t, int lane, float levelDb, float progress) noexcept
{
    const DampBlock block { t.damp };
    const auto l = (std::size_t) std::clamp (lane, 0, BandTracker::lanes - 1);
    BandTracker::Bands gains {};
    for (int k = 0; k < BandTracker::bands; ++k)
    {
        const auto band = (std::size_t) k;
        const float atChokeDb = block.lanesOfAKindTogether() ? t.laneLevelDb[l][band]
                                                             : 10.0f * std::log10 (t.laneEnergySnapshot[l][band] + 1e-20f);
        const float attenuation = chokeAttenuationDb (block, k, progress);
        const float levelNow = atChokeDb + levelDb + 20.0f * std::log10 (std::max (t.bandGain[band], 1e-9f)) - attenuation;
        gains[band] = levelNow <= block.floorDb (k) ? 0.0f : std::pow (10.0f, -attenuation / 20.0f);
    }
    return gains;
}

bool chokeReachedRoomFloor (const BandTracker& t, float progress) noexcept
{
    // The room levels carry the voice's level already; the weighted gain carries its ducks.
    const DampBlock block { t.damp };
    const float overallDb = 20.0f * std::log10 (std::max (t.weightedGain, 1e-9f));
    for (int k = 0; k < BandTracker::bands; ++k)
        if (t.roomLevelDb[(std::size_t) k] + overallDb - chokeAttenuationDb (block, k, progress) > block.roomFloorDb (k))
            return false;
    return true;
}

float chokeProgressOver (const BandTracker& t, int frames, double rate) noexcept
{
    const DampBlock block { t.damp };
    return (float) ((double) frames * (double) t.chokeSpeed / (std::max ((double) block.stepSeconds(), 1e-4) * rate));
}
} // namespace halvek::sampler
