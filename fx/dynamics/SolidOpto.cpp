// The solid-state opto compressor's settings and its colouring after the compressor.
#include "fx/dynamics/SolidOpto.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
SolidOpto::SolidOpto() : ColouredComp<4> ({50.0f, 40.0f, 0.0f, 1.0f}) {}

void SolidOpto::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    const bool limiting = p[limit] > 0.5f;
    s.feedback = 1.0;
    s.detectorPower = 2.0;
    s.detectorTime = 0.003;
    // Turning the knob up lowers the threshold from -6 dB to -42 dB; the default 40 gives -20.4
    // dB.
    s.thresholdDb = -0.36 * std::clamp ((double)p[peak], 0.0, 100.0) - 6.0;
    // The mode's ratio becomes a slope: 3 gives 0.667 and 12 gives 0.917.
    s.slope = 1.0 - 1.0 / (limiting ? limitRatio : compRatio);
    s.kneeDb = limiting ? 6.0 : 12.0;
    s.attack = attackTime;
    s.releaseFast = fastReleaseTime;
    s.releaseSlow = slowReleaseTime;
    s.fastShare = 0.55;
    s.releaseByGr = 0.4;
    // Each knob step is 0.4 dB around 50, so 0 gives -20 dB and 100 gives +20 dB.
    s.outputGain = std::pow (10.0, 0.4 * (std::clamp ((double)p[gain], 0.0, 100.0) - 50.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

ColourStage::Shape SolidOpto::colourShape() const noexcept
{
    return colour;
}
} // namespace halvek::fx
