// The four modes of the dynamics processor: compressor settings, the gate's configuration, the
// expander's envelope and gain law, and the shared output stage of Expand and Gate.
#include "fx/dynamics/DynaComp.h"

#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Serves four modes from one class: those up to limit run entirely through LinkedComp, while
// expand and gate fill gains sample by sample and share one output stage. startBlock latches the
// mode that processPiece and meterValue use, restarts the minimum gain and configures the gate.
// prepare must come first, as it sizes gains and sets the rate behind the expander's release.
double thresholdOf (float knob) noexcept
{
    return std::clamp ((double)knob, -40.0, 20.0) - 18.0;
}

bool changed (float now, float before) noexcept
{
    return !(now == before); // NaN always counts as changed
}
} // namespace

DynaComp::DynaComp() : LinkedComp<7> ({0.0f, 0.0f, 4.0f, 4.0f, -40.0f, 0.0f, 1.0f}) {}

// Exponential, in seconds: 0 gives 25 ms, 5 about 354 ms, 10 gives 5 s.
double DynaComp::releaseTime (float knob) noexcept
{
    return 0.025 * std::pow (200.0, std::clamp ((double)knob, 0.0, 10.0) / 10.0);
}

float DynaComp::meterValue (int index) const noexcept
{
    // These modes skip renderPiece, so their reading comes from the meter processPiece stores.
    if (index == 0 && activeMode() >= expand)
        return expanderMeter.load (std::memory_order_relaxed);
    return LinkedComp<7>::meterValue (index);
}

float DynaComp::gainReductionDb (float levelDb) const noexcept
{
    // Reads the stored mode, not the latched one, so the answer follows a mode change before the
    // next block.
    return nearestInteger (param (mode)) <= limit ? LinkedComp<7>::gainReductionDb (levelDb) : 0.0f;
}

void DynaComp::prepare (double sampleRate, int maxFrames, int channels)
{
    LinkedComp<7>::prepare (sampleRate, maxFrames, channels);
    gateStageValue.prepare (sampleRate);
    // Sized here so the audio thread need not allocate; a piece longer than maximumBlock() would
    // overrun it.
    gains.assign ((std::size_t)maximumBlock(), 1.0f);
    rate = sampleRate;
    envelope = 0.0f;
    // Forces the next configureGate to apply its settings even if no parameter moved.
    configured = false;
}

void DynaComp::reset() noexcept
{
    LinkedComp<7>::reset();
    gateStageValue.clear();
    envelope = 0.0f;
    configured = false;
}

void DynaComp::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    const bool limiting = nearestInteger (p[mode]) == limit;
    s.thresholdDb = thresholdOf (p[threshold]);
    // Limiting fixes the ratio at 100 and ignores the knob; otherwise 4 gives 0.75, and anything
    // below 1 gives 0, no reduction.
    s.slope = limiting ? 1.0 - 1.0 / 100.0 : 1.0 - 1.0 / std::clamp ((double)p[ratio], 1.0, 20.0);
    s.kneeDb = limiting ? 0.0 : 3.0;
    s.attack = limiting ? 0.00005 : 0.0005;
    s.detectorPower = 1.0;
    s.detectorTime = 0.0003;
    s.releaseFast = s.releaseSlow = releaseTime (p[release]);
    s.fastShare = 1.0;
    s.outputGain = std::pow (10.0, std::clamp ((double)p[output], -20.0, 20.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

void DynaComp::startBlock() noexcept
{
    const long m = nearestInteger (snapshot()[mode]);
    // Negative values become mode 0; values above limit other than gateMode become expand.
    activeModeValue.store (m <= limit ? (int)std::max (0L, m) : (m == gateMode ? gateMode : expand),
                           std::memory_order_relaxed);
    // Unity means no reduction; the minimum then runs across all pieces of the block.
    smallestGain = 1.0f;
    if (activeMode() >= expand)
        configureGate();
}

void DynaComp::configureGate() noexcept
{
    const auto& p = snapshot();
    const float m = (float)activeMode();
    if (configured && !changed (m, lastMode) && !changed (p[threshold], lastThreshold) &&
        !changed (p[ratio], lastRatio) && !changed (p[release], lastRelease) &&
        !changed (p[range], lastRange))
        return;
    auto& s = gateStageValue.settings;
    s.thresholdDb = (float)thresholdOf (p[threshold]);
    s.hysteresisDb = activeMode() == gateMode ? 3.0f : 0.0f;
    s.attackMs = 0.1f;
    s.holdMs = 5.0f;
    s.fastEnvMs = 30.0f;
    s.slowEnvMs = 300.0f;
    // Equal bounds leave a single release time; the factor turns seconds into milliseconds.
    s.releaseMinMs = s.releaseMaxMs = (float)(1000.0 * releaseTime (p[release]));
    s.crestLowDb = 5.0f;
    s.crestHighDb = 16.0f;
    s.floorDb = std::clamp (p[range], -80.0f, 0.0f);
    gateStageValue.apply();
    if (control.rampMode == 1)
        gateStageValue.core().snapFloor();
    configured = true;
    lastMode = m;
    lastThreshold = p[threshold];
    lastRatio = p[ratio];
    lastRelease = p[release];
    lastRange = p[range];
}

void DynaComp::processPiece (float* left, float* right, int frames) noexcept
{
    const int m = activeMode();
    if (m <= limit)
    {
        renderPiece (left, right, frames);
        return;
    }
    const auto& p = snapshot();
    // In mono the left channel stands in for the right, so the maximum below needs no null check.
    const float* louder = right != nullptr ? right : left;
    if (m == gateMode)
        for (int i = 0; i < frames; ++i)
            gains[(std::size_t)i] =
                gateStageValue.process (std::max (std::abs (left[i]), std::abs (louder[i])));
    else
    {
        // Per-sample decay: after one release time the envelope's excess over the key has fallen
        // to about 37 %.
        const float c = (float)std::exp (-1.0 / (releaseTime (p[release]) * rate));
        const float floorDb = std::clamp (p[range], -80.0f, 0.0f);
        // dB of cut per dB below the threshold: ratio 4 gives 3, and 1 or less gives none.
        const float s = p[ratio] < 1.0f ? 0.0f : std::min (p[ratio], 20.0f) - 1.0f;
        const float t = (float)thresholdOf (p[threshold]);
        for (int i = 0; i < frames; ++i)
        {
            const float key = std::max (std::abs (left[i]), std::abs (louder[i]));
            // Rises at once to a louder key, then decays towards the current one.
            envelope = envelope < key ? key : (envelope - key) * c + key;
            const float level = envelope > 1e-9f ? 20.0f * std::log10 (envelope) : -180.0f;
            // With the defaults t = -18, s = 3 and the floor is -40: a level of -28 gives -30 dB,
            // while -38 would give -60 and stops at -40.
            const float g = std::max (floorDb, std::min (0.0f, (level - t) * s));
            gains[(std::size_t)i] = std::pow (10.0f, g / 20.0f);
        }
    }
    const float o = (float)std::pow (10.0, std::clamp ((double)p[output], -20.0, 20.0) / 20.0);
    const float w = std::clamp (p[mix], 0.0f, 1.0f);
    float* channels[2] = {left, right};
    // Starts only after all gains are known, because both channels share a key taken from the
    // unprocessed samples. Output gain scales the dry share too.
    for (float* x : channels)
        if (x != nullptr)
            for (int i = 0; i < frames; ++i)
                x[i] = (w * x[i] * gains[(std::size_t)i] + x[i] * (1.0f - w)) * o;
    for (int i = 0; i < frames; ++i)
        smallestGain = std::min (smallestGain, gains[(std::size_t)i]);
    // Stored after each piece, so the last one leaves the block's deepest gain, before mix and
    // output; the guard avoids the logarithm of zero.
    expanderMeter.store (smallestGain > 1e-6f ? 20.0f * std::log10 (smallestGain) : -120.0f,
                         std::memory_order_relaxed);
}
} // namespace halvek::fx
