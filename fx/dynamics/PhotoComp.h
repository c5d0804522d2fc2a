// The insert kind "photo_comp": a compressor whose detector takes a fifth of its input from its
// own output, with continuous ratio, attack and release knobs on exponential scales, a two-part
// release that slows as the reduction deepens, and a fixed colouring with a DC blocker on the
// whole output.
#pragma once

#include "fx/dynamics/ColouredComp.h"

namespace halvek::fx
{
class PhotoComp : public ColouredComp<6>
{
public:
    enum Param : int
    {
        compression = 0, // "compression", 0..10, sets the threshold
        slope = 1,       // "slope", 0..10, the ratio knob
        attack = 2,      // "attack", 0..10
        release = 3,     // "release", 0..10
        gain = 4,        // "gain", output dB, -10..20
        mix = 5          // "mix", wet share
    };

    static constexpr ColourStage::Shape colour{0.035f, 0.03f, 1.0f, 1.6f};

    PhotoComp();


protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    ColourStage::Shape colourShape() const noexcept override;
};
} // namespace halvek::fx
