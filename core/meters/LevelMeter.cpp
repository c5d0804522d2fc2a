// Level meter ballistics: attach, one update step and the tick that derives decay from time.
#include "core/meters/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace halvek
{
void LevelMeter::attach (PeakSource* peaks)
{
    peakSource = peaks;
    const auto count = (std::size_t) (peaks != nullptr ? std::max (peaks->channels(), 0) : 0);
    levels.assign (count, 0.0f);
    holds.assign (count, 0.0f);
    holdTimes.assign (count, 0.0f);
    clipCounts.assign (count, 0);
    clipFlags.assign (count, 0);
    for (std::size_t i = 0; i < count; ++i)
        peaks->takePeak ((int)i);
}

void LevelMeter::update (bool takeInput, float decay, float elapsedSeconds) noexcept
{
    if (peakSource == nullptr || levels.empty())
        return;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        // The slot is emptied even when takeInput is false, so a peak from that time cannot show
        // later. A channel the source no longer has reads as 0.
        const float raw = (int)i < peakSource->channels() ? peakSource->takePeak ((int)i) : 0.0f;
        const float p = takeInput ? raw : 0.0f;
        levels[i] = std::max (p, levels[i] * decay);
        if (holdOn)
        {
            // A peak equal to the hold restarts its time too. A lower one leaves the hold alone
            // until holdLength has passed; then it falls by the same decay, never below the level,
            // or drops straight to the level.
            if (p >= holds[i])
            {
                holds[i] = p;
                holdTimes[i] = 0.0f;
            }
            else if (holdTimes[i] < holdLength)
                holdTimes[i] += elapsedSeconds;
            else if (fallingHold)
                holds[i] = std::max (holds[i] * decay, levels[i]);
            else
                holds[i] = levels[i];
        }
        // Tests the raw peak, so clipping is flagged even while the level ignores its input.
        if (raw >= clipThreshold)
        {
            clipFlags[i] = 1;
            clipCounts[i] = 0;
        }
        else if (!stickyClip && clipFlags[i] != 0)
        {
            // Compared before it is raised: with clipHoldTicks at 2 the flag outlasts two quieter
            // updates and the third clears it.
            if (clipCounts[i]++ >= clipHoldTicks)
                clipFlags[i] = 0;
        }
    }
}

void LevelMeter::tick (double nowMs) noexcept
{
    double elapsed = lastTick > 0.0 ? (nowMs - lastTick) / 1000.0 : 0.0;
    lastTick = nowMs;
    // A clock that steps back would otherwise give a decay above 1 and make the levels grow.
    elapsed = std::max (elapsed, 0.0);
    const float decay = releaseTime > 0.0f ? (float)std::exp (-elapsed / releaseTime) : 0.0f;
    update (true, decay, (float)elapsed);
}
} // namespace halvek
