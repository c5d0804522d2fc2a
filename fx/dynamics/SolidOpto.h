// The insert kind "solid_opto": a feedback compressor whose two-part release slows as the
// reduction deepens, with a Comp/Limit mode switch, an output level, and a fixed cubic colouring
// with a DC blocker on the whole output (dry share included).
#pragma once

#include "fx/dynamics/ColouredComp.h"

namespace halvek::fx
{
class SolidOpto : public ColouredComp<4>
{
public:
    enum Param : int
    {
        gain = 0,  // "gain", 0..100, output level (50 is unity)
        peak = 1,  // "peak", 0..100, sets the threshold
        limit = 2, // "limit", mode Comp (<= 0.5) or Limit
        mix = 3    // "mix", wet share
    };

    // The opto cell's fixed character.
    static constexpr double attackTime = 0.0015, fastReleaseTime = 0.05, slowReleaseTime = 0.9;
    static constexpr double compRatio = 3.0, limitRatio = 12.0;
    static constexpr ColourStage::Shape colour{0.0f, 0.02f};

    SolidOpto();


protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    ColourStage::Shape colourShape() const noexcept override;
};
} // namespace halvek::fx
