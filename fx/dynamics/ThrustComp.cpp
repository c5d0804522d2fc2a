// The stepped compressor's tables and its colouring.
#include "fx/dynamics/ThrustComp.h"

#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Times are in seconds and follow the order of the choices, so attack choice 3, labelled 1 ms,
// reads 0.001. Each array length must match the count passed to choiceIndex below.
constexpr double attacks[7] = {0.00003, 0.0001, 0.0003, 0.001, 0.003, 0.01, 0.03};
constexpr double ratios[7] = {1.5, 2.0, 3.0, 4.0, 6.0, 10.0, 100.0};
constexpr double releases[6] = {0.05, 0.1, 0.2, 0.5, 1.0, 2.0};
constexpr double knees[3] = {0.0, 6.0, 12.0};
constexpr double highPasses[3] = {20.0, 45.0, 90.0};
constexpr double shelves[3] = {0.0, -5.0, -10.0};
} // namespace

ThrustComp::ThrustComp() : LinkedComp<9> ({-6.0f, 3.0f, 3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {}

void ThrustComp::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    // One switch position picks the high-pass and the shelf together: Loud gives 90 Hz and -10 dB.
    const int t = choiceIndex (p[thrust], 3);
    s.feedback = nearestInteger (p[type]) == 1 ? 1.0 : 0.0;
    s.thresholdDb = std::clamp ((double)p[threshold], -20.0, 10.0) - 18.0;
    // The last choice, Inf, is 100:1 here, a slope of 0.99 and not quite 1, while 4:1 gives 0.75.
    s.slope = 1.0 - 1.0 / ratios[choiceIndex (p[ratio], 7)];
    s.kneeDb = knees[choiceIndex (p[knee], 3)];
    s.detectorPower = 2.0;
    s.detectorTime = 0.0005;
    s.attack = attacks[choiceIndex (p[attack], 7)];
    // Both release parts get the same time and the fast part the full share, so a single release
    // time results.
    s.releaseFast = s.releaseSlow = releases[choiceIndex (p[release], 6)];
    s.fastShare = 1.0;
    s.scHighPassHz = highPasses[t];
    s.scShelfHz = 400.0;
    s.scShelfDb = shelves[t];
    s.outputGain = std::pow (10.0, std::clamp ((double)p[makeup], -10.0, 20.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

void ThrustComp::prepare (double rate, int maxFrames, int channels)
{
    LinkedComp<9>::prepare (rate, maxFrames, channels);
    colourStage.prepare (rate);
}

void ThrustComp::reset() noexcept
{
    LinkedComp<9>::reset();
    colourStage.clear();
}

void ThrustComp::processPiece (float* left, float* right, int frames) noexcept
{
    // The compressor must run first, because the colouring is applied to the buffers it leaves.
    renderPiece (left, right, frames);
    // The square term turns every tone into an offset as well, which the blocker takes off.
    colourStage.process (left, frames, 0, colour);
    if (right != nullptr)
        colourStage.process (right, frames, 1, colour);
}
} // namespace halvek::fx
