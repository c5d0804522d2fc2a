// The insert kind "dyna_430": one mode switch among a compressor, a limiter (both the linked
// compressor with their own settings), a downward expander and a noise gate. Expand and Gate
// bypass the compressor and apply their own gain, output level and mix, and meter the smallest
// gain of the block.
#pragma once

#include "fx/dynamics/GateStage.h"
#include "fx/dynamics/LinkedComp.h"

#include <atomic>
#include <vector>

namespace halvek::fx
{
class DynaComp : public LinkedComp<7>
{
public:
    enum Param : int
    {
        mode = 0,      // "mode", 0 Comp, 1 Limit, 2 Expand, 3 Gate
        threshold = 1, // "threshold", dB, -40..20
        ratio = 2,     // "ratio", 1..20 (compressor and expander)
        release = 3,   // "release", knob 0..10 (25 ms .. 5 s)
        range = 4,     // "range", largest attenuation of Expand and Gate, dB, -80..0
        output = 5,    // "output", dB, -20..20
        mix = 6        // "mix", wet share
    };
    enum Mode : int
    {
        comp = 0,
        limit = 1,
        expand = 2,
        gateMode = 3
    };

    DynaComp();

    // Meter 0 follows the mode of the last block: the compressor's reduction, or the expander's
    // or gate's smallest gain (dB, -120 for silence).
    float meterValue (int index) const noexcept override;
    // The compressor's static curve in Comp and Limit; 0 in Expand and Gate.
    float gainReductionDb (float levelDb) const noexcept override;
    void prepare (double rate, int maximumBlock, int channels = 2) override;
    void reset() noexcept override;

    // The mode the audio path follows (from the last settings refresh).
    int activeMode() const noexcept { return activeModeValue.load (std::memory_order_relaxed); }
    const GateStage& gateStage() const noexcept { return gateStageValue; }
    // In Comp and Limit the detector at rest; in Gate the gate; in Expand the envelope below
    // −180 dB, where the gain sits on the range.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        const int m = activeMode();
        if (m <= limit)
            return LinkedComp<7>::restsAfter (quietFrames);
        return m == gateMode ? gateStageValue.atRest() : envelope <= 1e-9f;
    }

    // The release time (s) of the knob, for the compressor, the expander and the gate.
    static double releaseTime (float knob) noexcept;

protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
    void startBlock() noexcept override;
    void processPiece (float* left, float* right, int frames) noexcept override;

private:
    void configureGate() noexcept;

    GateStage gateStageValue;
    std::vector<float> gains;
    std::atomic<float> expanderMeter{0.0f};
    std::atomic<int> activeModeValue{0};
    double rate = 48000.0;
    float envelope = 0.0f;
    bool configured = false;
    float lastMode = 0.0f, lastThreshold = 0.0f, lastRatio = 0.0f, lastRelease = 0.0f, lastRange = 0.0f;
    float smallestGain = 1.0f;
};
} // namespace halvek::fx
