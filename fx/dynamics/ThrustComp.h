// The insert kind "thrust_comp": a compressor with stepped attack, ratio, release and knee, a
// "thrust" switch that makes the detector deafer to lows, a feed-forward/feedback switch, makeup
// and a mild asymmetric colouring with a DC blocker on the whole output.
#pragma once

#include "fx/dynamics/ColourStage.h"
#include "fx/dynamics/LinkedComp.h"

namespace halvek::fx
{
class ThrustComp : public LinkedComp<9>
{
public:
    enum Param : int
    {
        threshold = 0, // "threshold", dB, -20..10
        attack = 1,    // "attack", choice 0..6
        ratio = 2,     // "ratio", choice 0..6 (6 = "Inf")
        release = 3,   // "release", choice 0..5
        knee = 4,      // "knee", Hard, Med, Soft
        thrust = 5,    // "thrust", Norm, Med, Loud
        type = 6,      // "type", New (feed-forward) or Old (feedback)
        makeup = 7,    // "makeup", dB, -10..20
        mix = 8        // "mix", wet share
    };

    static constexpr ColourStage::Shape colour{0.012f, 0.02f};

    ThrustComp();

    void prepare (double rate, int maximumBlock, int channels = 2) override;
    void reset() noexcept override;

    // The compressor and its colouring at rest.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        return LinkedComp<9>::restsAfter (quietFrames) && colourStage.atRest();
    }

protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    void processPiece (float* left, float* right, int frames) noexcept override;

private:
    ColourStage colourStage;
};
} // namespace halvek::fx
