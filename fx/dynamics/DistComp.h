// The insert kind "dist_comp": a fast compressor driven by its input gain against a fixed
// threshold, eight ratios ending in the peak-detecting "Nuke", two side-chain voicings and an
// optional waveshaper on the whole output.
#pragma once

#include "fx/dynamics/ColourStage.h"
#include "fx/dynamics/LinkedComp.h"

namespace halvek::fx
{
class DistComp : public LinkedComp<9>
{
public:
    enum Param : int
    {
        input = 0,   // "input", dB around 20
        attack = 1,  // "attack", 0..10
        release = 2, // "release", 0..10
        output = 3,  // "output", dB
        ratio = 4,   // "ratio", choice 0..7 (7 = "Nuke")
        hp = 5,      // "hp", side-chain high-pass Off/On
        band = 6,    // "band", side-chain band emphasis Off/On
        audio = 7,   // "audio", 0 "Clean", 1 "Dist 2", 2 "Dist 3"
        mix = 8      // "mix", wet share
    };

    static constexpr ColourStage::Shape dist2{0.12f, 0.0f};
    static constexpr ColourStage::Shape dist3{0.0f, 0.12f, 1.0f, 1.5f};

    DistComp();

    void prepare (double rate, int maximumBlock, int channels = 2) override;
    const ColourStage& shaper() const noexcept { return evenShaper; }

    // The compressor and its colouring at rest.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        return LinkedComp<9>::restsAfter (quietFrames) && evenShaper.atRest();
    }

protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    void processPiece (float* left, float* right, int frames) noexcept override;

private:
    ColourStage evenShaper;
};
} // namespace halvek::fx
