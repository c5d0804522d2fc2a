// The insert kind "vari_mu": a feed-forward compressor with a wide, curving knee (the ratio grows
// with the reduction), six time-constant settings, input drive and output level, and a colouring
// stage that shapes the signal at its level before the output gain, then a DC blocker.
#pragma once

#include "fx/dynamics/ColouredComp.h"

namespace halvek::fx
{
class VariMu : public ColouredComp<5>
{
public:
    enum Param : int
    {
        input = 0,     // "input", dB, -10..20
        threshold = 1, // "threshold", knob 0..10
        time = 2,      // "time", choice 0..5
        output = 3,    // "output", dB, -20..10
        mix = 4        // "mix", wet share
    };

    VariMu();


    // The colouring's polynomial at output level h (linear).
    static ColourStage::Shape colourAt (float h) noexcept { return {0.06f, 0.03f, 1.0f / h, 1.6f, h}; }

protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    ColourStage::Shape colourShape() const noexcept override;
};
} // namespace halvek::fx
