// The VCA compressor's parameters as detector settings.
#include "fx/dynamics/VcaComp.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
VcaComp::VcaComp() : LinkedComp<5> ({0.0f, 4.0f, 0.0f, 0.0f, 1.0f}) {}

void VcaComp::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    s.thresholdDb = std::clamp ((double)p[threshold], -40.0, 20.0) - 18.0;
    s.slope = p[ratio] < 1.0f ? 0.0 : 1.0 - 1.0 / std::min ((double)p[ratio], 20.0);
    s.kneeDb = p[overeasy] > 0.5f ? 12.0 : 0.0;
    s.detectorPower = 2.0;
    s.detectorTime = 0.012;
    s.attack = 0.015;
    s.attackByGr = -1.0; // 5.5 ms at 10 dB of reduction, 2 ms at 20 dB
    s.releaseFast = s.releaseSlow = 0.06;
    s.fastShare = 1.0;
    s.outputGain = std::pow (10.0, std::clamp ((double)p[output], -20.0, 20.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}
} // namespace halvek::fx
