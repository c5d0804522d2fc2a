// The band-aware choke's gains.
#include "sampler/render/BandChoke.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
// The first step ramps linearly up to the block's first drop, and later steps add the band's own
// rate. With a first drop of 6 dB and a rate of 2 dB, progress 0.5 gives 3 dB and progress 3 gives
// 6 + 2 x 2 = 10 dB, unless the range is smaller.
float chokeAttenuationDb (DampBlock block, int band, float progress) noexcept
{
    const float p = std::max (progress, 0.0f);
    const float db = block.firstDropDb() * std::min (p, 1.0f) + block.rateDb (band) * std::max (p - 1.0f, 0.0f);
    return std::min (db, block.rangeDb());
}

float chokeProgressAt (const BandTracker& t, std::int32_t lifeFrame, double rate) noexcept
{
    const DampBlock block { t.damp };
    const auto frames = (double) std::max (lifeFrame - t.chokeFrom, 0);
    // With 0.01 s steps, speed 2 and 48000 Hz, 480 frames add 480 x 2 / 480 = 2 steps to the saved
    // progress. The 1e-4 floor keeps a zero step length from dividing by zero.
    return t.chokeProgress + (float) (frames * (double) t.chokeSpeed / (std::max ((double) block.stepSeconds(), 1e-4) * rate));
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

BandTracker::Bands chokeGains (const BandTracker& t, int lane, float levelDb, float progress) noexcept
{
    BandTracker::Bands gains {};
    if (chokeReachedRoomFloor (t, progress))
        return gains;
    const DampBlock block { t.damp };
    const auto l = (std::size_t) std::clamp (lane, 0, BandTracker::lanes - 1);
    for (int k = 0; k < BandTracker::bands; ++k)
    {
        const auto band = (std::size_t) k;
        const float atChokeDb = block.lanesOfAKindTogether() ? t.laneLevelDb[l][band]
                                                             : 10.0f * std::log10 (t.laneEnergySnapshot[l][band] + 1e-20f);
        const float attenuation = chokeAttenuationDb (block, k, progress);
        // The duck held in bandGain counts towards the floor test but is left out of the returned
        // gain, which holds the choke's attenuation alone.
        const float levelNow = atChokeDb + levelDb + 20.0f * std::log10 (std::max (t.bandGain[band], 1e-9f)) - attenuation;
        gains[band] = levelNow <= block.floorDb (k) ? 0.0f : std::pow (10.0f, -attenuation / 20.0f);
    }
    return gains;
}

void startChoke (BandTracker& t, std::int32_t lifeFrame, float speed, double rate) noexcept
{
    // This function does not set the choking flag: chokeBandSet still needs to see it at zero
    // afterwards to take its levels.
    if (t.choking == 0)
    {
        t.chokeProgress = 0.0f;
        t.chokeSpeed = speed;
    }
    else if (speed > t.chokeSpeed)
    {
        // The steps made so far must be taken before the speed changes, since chokeProgressAt
        // reads the old speed and the old chokeFrom.
        t.chokeProgress = chokeProgressAt (t, lifeFrame, rate);
        t.chokeSpeed = speed;
    }
    else
        return;
    t.chokeFrom = lifeFrame;
}
} // namespace halvek::sampler
