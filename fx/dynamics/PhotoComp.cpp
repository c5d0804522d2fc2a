// The photo compressor's knob scales and its colouring.
#include "fx/dynamics/PhotoComp.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
PhotoComp::PhotoComp() : ColouredComp<6> ({4.0f, 4.0f, 3.0f, 4.0f, 0.0f, 1.0f}) {}

void PhotoComp::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    const auto knob = [&p] (int index) { return std::clamp ((double)p[(std::size_t)index], 0.0, 10.0); };
    s.feedback = 0.2;
    s.thresholdDb = -3.4 * knob (compression) - 6.0;
    // The slope is 1 - 1/R, with R running exponentially from 1.5 to 10: knob 0 gives 0.333 and
    // knob 10 gives 0.9.
    s.slope = 1.0 + 1.0 / (-1.5 * std::pow (6.666666666666667, knob (slope) / 10.0));
    s.kneeDb = 10.0;
    s.detectorPower = 2.0;
    s.detectorTime = 0.001;
    s.attack = 0.0005 * std::pow (40.0, knob (attack) / 10.0);
    // One knob sets both release times, from 15 ms and 0.2 s at 0 to 0.6 s and 8 s at 10, so the
    // slow part stays about 13 times the fast one.
    const double e = 0.1 * std::pow (40.0, knob (release) / 10.0);
    s.releaseFast = 0.15 * e;
    s.releaseSlow = 2.0 * e;
    s.fastShare = 0.6;
    s.releaseByGr = 0.25;
    s.outputGain = std::pow (10.0, std::clamp ((double)p[gain], -10.0, 20.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

ColourStage::Shape PhotoComp::colourShape() const noexcept
{
    return colour;
}
} // namespace halvek::fx
