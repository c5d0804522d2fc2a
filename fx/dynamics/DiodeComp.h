// The insert kind "diode_609": a compressor stage and a limiter stage (each a detector-linked
// compressor reading this module's parameters), a make-up gain and a colouring whose amount grows
// with the two stages' combined reduction, ended by a DC blocker. The limiter runs only while its
// threshold is below the top of its range.
//
// Threads: setParam, meterValue and gainReductionDb on any thread beside the audio thread;
// process, processBypassed and reset on the audio thread; prepare while the audio thread cannot
// reach the object.
#pragma once

#include "fx/dynamics/BlockControl.h"
#include "fx/dynamics/ColourStage.h"
#include "fx/dynamics/LinkedComp.h"
#include "fx/dynamics/MaxMeterCell.h"
#include "fx/dynamics/ParameterCells.h"

#include <array>
#include <atomic>

namespace halvek::fx
{
class DiodeComp
{
public:
    static constexpr int paramCount = 7;
    enum Param : int
    {
        compThreshold = 0,  // "comp_threshold", dB, -20..10
        ratio = 1,          // "ratio", choice 0..4
        compRecovery = 2,   // "comp_recovery", choice 0..5 (4, 5 automatic)
        limitThreshold = 3, // "limit_threshold", dB, 4..16; 16 switches the limiter off
        limitRecovery = 4,  // "limit_recovery", choice 0..5 (4, 5 automatic)
        gain = 5,           // "gain", make-up dB, 0..20
        mix = 6             // "mix", wet share of the compressor stage
    };

    // One of the two stages: its settings come from the owner's live parameters; its single
    // parameter only carries a revision count that makes it refresh.
    class Stage : public LinkedComp<1>
    {
    public:
        Stage (const DiodeComp& owner, bool limiter) noexcept;

        bool jumpNext = true;
        int revision = 0; // message thread only

    protected:
        void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;

    private:
        const DiodeComp& owner;
        const bool limiter;
    };

    DiodeComp();
    DiodeComp (const DiodeComp&) = delete;
    DiodeComp& operator= (const DiodeComp&) = delete;

    // Copied from the host's block context before each block.
    BlockControl control;

    std::int32_t latencySamples() const noexcept { return 0; }
    void setParam (int index, float value) noexcept;
    float param (int index) const noexcept
    {
        return params[index];
    }
    // Meter 0: the two stages' readings added (negative dB); a stage that did not run reads 0.
    float meterValue (int index) const noexcept;
    MaxMeterCell* meterBuffer (int) noexcept { return nullptr; }
    // The compressor's static gain, then the limiter's at the level the compressor leaves.
    float gainReductionDb (float levelDb) const noexcept;

    void prepare (double rate, int maximumBlock, int channels = 2);
    void reset() noexcept;
    // One channel or the first two, in place.
    void process (float* const* channels, int numChannels, int numFrames) noexcept;
    // The audio passes unchanged; both readings clear like the other kinds' meters.
    void processBypassed() noexcept;
    // Both stages (the limiter when it runs) and the colouring at rest.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        return compStage.restsAfter (quietFrames) && (!limiterOn || limitStage.restsAfter (quietFrames)) &&
               colouring.atRest();
    }

    // The limiter runs while its threshold is more than 0.016 dB below 16.
    static bool limiterSwitchedOn (float limitThresholdDb) noexcept;
    // The colouring polynomial for a combined reading M (negative dB) and a make-up gain.
    static ColourStage::Shape colourFor (float meterDb, float makeup) noexcept;

    const Stage& compressor() const noexcept { return compStage; }
    const Stage& limiter() const noexcept { return limitStage; }
    bool limiterRunning() const noexcept { return limiterOn; }

private:
    void runStage (Stage& stage, float* const* channels, int numChannels, int numFrames) noexcept;

    ParameterCells<paramCount> params;
    Stage compStage, limitStage;
    bool limiterOn = false;
    float makeupGain = 1.0f;
    ColourStage colouring;
};
} // namespace halvek::fx
