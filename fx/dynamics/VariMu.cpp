// The vari-mu compressor's settings, its time table and its colouring.
#include "fx/dynamics/VariMu.h"

#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
struct TimeRow
{
    double attack, releaseFast, releaseSlow, fastShare;
};
// Choices 0 to 3 have one release, since both times are equal; choices 4 and 5 split it, choice 5
// evenly between 0.3 s and 10 s.
constexpr TimeRow times[6] = {{0.0002, 0.3, 0.3, 1.0}, {0.0002, 0.8, 0.8, 1.0},  {0.0004, 2.0, 2.0, 1.0},
                              {0.0008, 5.0, 5.0, 1.0}, {0.0002, 2.0, 10.0, 0.6}, {0.0004, 0.3, 10.0, 0.5}};

float outputLevel (float outputDb) noexcept
{
    // Must match s.outputGain in computeSettings, since the colouring uses this level to refer the
    // signal back to before the output gain. The clamp keeps it between 0.1 and 3.16, so 1 / h in
    // colourAt does not divide by zero.
    return (float)std::pow (10.0, std::clamp ((double)outputDb, -20.0, 10.0) / 20.0);
}
} // namespace

VariMu::VariMu() : ColouredComp<5> ({0.0f, 4.0f, 1.0f, 0.0f, 1.0f}) {}

void VariMu::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    // Knob 0 gives -6 dB, the default 4 gives -18 dB and 10 gives -36 dB.
    s.thresholdDb = -3.0 * std::clamp ((double)p[threshold], 0.0, 10.0) - 6.0;
    s.slope = 0.55;
    s.kneeDb = 18.0;
    s.kneeCurve = -0.6;
    s.detectorPower = 2.0;
    s.detectorTime = 0.001;
    const auto& row = times[choiceIndex (p[time], 6)];
    s.attack = row.attack;
    s.releaseFast = row.releaseFast;
    s.releaseSlow = row.releaseSlow;
    s.fastShare = row.fastShare;
    s.inputGain = std::pow (10.0, std::clamp ((double)p[input], -10.0, 20.0) / 20.0);
    s.outputGain = std::pow (10.0, std::clamp ((double)p[output], -20.0, 10.0) / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

ColourStage::Shape VariMu::colourShape() const noexcept
{
    return colourAt (outputLevel (snapshot()[output]));
}
} // namespace halvek::fx
