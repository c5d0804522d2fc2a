// The photo compressor's knob scales and its colouring.
#include "fx/dynamics/PhotoComp.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
PhotoComp::PhotoComp() : LinkedComp<6> ({4.0f, 4.0f, 3.0f, 4.0f, 0.0f, 1.0f}) {}

void PhotoComp::prepare (double rate, int maximumBlock, int channels)
{
    LinkedComp<6>::prepare (rate, maximumBlock, channels);
    colouring.prepare (rate);
}

void PhotoComp::reset() noexcept
{
    LinkedComp<6>::reset();
    colouring.clear();
}

void PhotoComp::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    const auto knob = [&p] (int index) { return std::clamp ((double)p[(std::size_t)index], 0.0, 10.0); };
    s.feedback = 0.2;
    s.thresholdDb = -3.4 * knob (compression) - 6.0;
    s.slope = 1.0 + 1.0 / (-1.5 * std::pow (6.666666666666667, knob (slope) / 10.0));
    s.kneeDb = 10.0;
    s.detectorPower = 2.0;
    s.detectorTime = 0.001;
    s.attack = 0.0005 * std::pow (40.0, knob (attack) / 10.0);
    const double e = 0.1 * std::pow (40.0, knob (release) / 10.0);
    s.releaseFast = 0.15 * e;
    s.releaseSlow = 2.0 * e;
    s.fastShare = 0.6;
    s.releaseByGr = 0.25;
    s.outputGain = std::pow (10.0, std::clamp ((double)p[gain], -10.0, 20.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

void PhotoComp::processPiece (float* left, float* right, int frames) noexcept
{
    renderPiece (left, right, frames);
    colouring.process (left, frames, 0, colour);
    if (right != nullptr)
        colouring.process (right, frames, 1, colour);
}
} // namespace halvek::fx
