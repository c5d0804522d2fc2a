// The insert kind "broadcast_comp": a feed-forward compressor with a rectifying detector, five
// ratios and six decay times, an optional noise gate keyed from the input, and a fixed asymmetric
// colouring followed by a DC blocker. The gate and the colouring act on the whole output, dry share included; the meter
// shows the compressor only.
#pragma once

#include "fx/dynamics/ColourStage.h"
#include "fx/dynamics/GateStage.h"
#include "fx/dynamics/LinkedComp.h"

#include <vector>

namespace halvek::fx
{
class BroadcastComp : public LinkedComp<7>
{
public:
    enum Param : int
    {
        threshold = 0,  // "threshold", -8..24 (shown in dBm)
        ratio = 1,      // "ratio", choice 0..4 (4 = "Lim")
        decay = 2,      // "decay", choice 0..5
        gate = 3,       // "gate", gate threshold knob 0..10; 0.05 or less is off
        output = 4,     // "output", dB, -10..20
        mix = 5,        // "mix", wet share
        attenuation = 6 // "attenuation", gate floor dB, -50..-20
    };

    static constexpr ColourStage::Shape colour{0.02f, 0.03f};

    BroadcastComp();

    void prepare (double rate, int maximumBlock, int channels = 2) override;
    void reset() noexcept override;
    const GateStage& gateStage() const noexcept { return gateStageValue; }
    // The compressor, the colouring and (when on) the gate at rest.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        return LinkedComp<7>::restsAfter (quietFrames) && colourStage.atRest() && (!gateOn || gateStageValue.atRest());
    }

protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    void startBlock() noexcept override;
    void processPiece (float* left, float* right, int frames) noexcept override;

private:
    GateStage gateStageValue;
    ColourStage colourStage;
    std::vector<float> gateGains;
    bool gateOn = false;
    float lastKnob = -1.0f, lastFloor = 0.0f;
};
} // namespace halvek::fx
