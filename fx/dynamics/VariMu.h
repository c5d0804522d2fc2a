// The insert kind "vari_mu": a feed-forward compressor with a wide, curving knee (the ratio grows
// with the reduction), six time-constant settings, input drive and output level, and a colouring
// stage that shapes the signal at its level before the output gain, then a DC blocker.
#pragma once

#include "fx/dynamics/ColourStage.h"
#include "fx/dynamics/LinkedComp.h"

namespace halvek::fx
{
class VariMu : public LinkedComp<5>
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

    void prepare (double rate, int maximumBlock, int channels = 2) override;
    void reset() noexcept override;
    const ColourStage& colourStage() const noexcept { return colouring; }

    // The colouring's polynomial at output level h (linear).
    static ColourStage::Shape colourAt (float h) noexcept { return {0.06f, 0.03f, 1.0f / h, 1.6f, h}; }

protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    void processPiece (float* left, float* right, int frames) noexcept override;

private:
    ColourStage colouring;
};
} // namespace halvek::fx
