// The broadcast compressor's settings, its gate configuration and the per-sample colouring, DC
// blocker and gate after the compressor.
#include "fx/dynamics/BroadcastComp.h"

#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double ratios[5] = {1.0, 2.0, 3.0, 5.0, 30.0};
}

BroadcastComp::BroadcastComp() : LinkedComp<7> ({8.0f, 2.0f, 2.0f, 0.0f, 0.0f, 1.0f, -30.0f}) {}

void BroadcastComp::prepare (double rate, int maxFrames, int channels)
{
    LinkedComp<7>::prepare (rate, maxFrames, channels);
    gateStageValue.prepare (rate);
    colourStage.prepare (rate);
    gateGains.assign ((std::size_t)maximumBlock(), 1.0f);
    lastKnob = -1.0f;
}

void BroadcastComp::reset() noexcept
{
    LinkedComp<7>::reset();
    gateStageValue.clear();
    colourStage.clear();
}

void BroadcastComp::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    const int r = choiceIndex (p[ratio], 5);
    s.thresholdDb = std::clamp ((double)p[threshold], -8.0, 24.0) - 18.0;
    s.slope = 1.0 - 1.0 / ratios[r];
    s.kneeDb = r == 4 ? 2.0 : 5.0;
    s.detectorPower = 1.0;
    s.detectorTime = 0.0008;
    s.attack = 0.002;
    s.releaseFast = s.releaseSlow = 0.1 * std::pow (2.0, choiceIndex (p[decay], 6));
    s.fastShare = 1.0;
    s.outputGain = std::pow (10.0, std::clamp ((double)p[output], -10.0, 20.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

void BroadcastComp::startBlock() noexcept
{
    // The gate follows the live knobs, read once per block.
    const float knob = param (gate);
    gateOn = knob > 0.05f;
    if (!gateOn)
        return;
    const float floorDb = std::clamp (param (attenuation), -50.0f, -20.0f);
    if (knob == lastKnob && floorDb == lastFloor)
        return;
    auto& s = gateStageValue.settings;
    s.thresholdDb = 5.0f * std::clamp (knob, 1.0f, 10.0f) - 75.0f;
    s.hysteresisDb = 4.0f;
    s.attackMs = 0.5f;
    s.holdMs = 15.0f;
    s.fastEnvMs = 30.0f;
    s.slowEnvMs = 300.0f;
    s.releaseMinMs = 40.0f;
    s.releaseMaxMs = 400.0f;
    s.crestLowDb = 5.0f;
    s.crestHighDb = 16.0f;
    s.floorDb = floorDb;
    gateStageValue.apply();
    lastKnob = knob;
    lastFloor = floorDb;
}

void BroadcastComp::processPiece (float* left, float* right, int frames) noexcept
{
    const float* louder = right != nullptr ? right : left;
    if (gateOn)
        for (int i = 0; i < frames; ++i)
            gateGains[(std::size_t)i] =
                gateStageValue.process (std::max (std::abs (left[i]), std::abs (louder[i])));
    renderPiece (left, right, frames);
    float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        if (x == nullptr)
            continue;
        // The colouring's square term leaves an offset on every tone; the blocker takes it off
        // before the gate, so the gate's moves never reach the blocker's state.
        colourStage.process (x, frames, c, colour);
        if (gateOn)
            for (int i = 0; i < frames; ++i)
                x[i] *= gateGains[(std::size_t)i];
    }
}
} // namespace halvek::fx
