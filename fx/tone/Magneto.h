// The insert kind "magneto": a frequency-selective saturator simulated as a circuit. The signal
// drives, through a source resistance and an optional low-cut network, the primary of a
// transformer whose secondary is the output; three tuned band branches and one broadband branch
// on further windings load the core through diode pairs where they conduct; a band in "EQ" mode is
// a linear bell instead, cutting or boosting by its amount. A linear copy without
// the branches is the clean reference behind the "Removed" meter, Delta and Auto Match. Both run
// at 2, 4 or 8 times the rate (Quality) through a cascade oversampler with a fixed 25-sample delay.
//
// Threads: setParam on the message thread touches only the atomic parameter cells and changed
// flag; meters are atomics read by any thread; prepare and reset while the render cannot reach the
// module; everything else (decoding, smoothing, circuit builds, simulation) on the audio thread.
#pragma once

#include "fx/dsp/CascadeOversampler.h"
#include "fx/dsp/DkModel.h"
#include "fx/dsp/DkRuntime.h"
#include "fx/dsp/DryDelay.h"
#include "fx/dsp/Netlist.h"
#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"
#include "fx/tone/MagnetoCircuit.h"

#include <array>
#include <atomic>

namespace halvek::fx
{
class Magneto : public Module
{
public:
    enum Param : std::int32_t
    {
        drive,
        character,
        lowcut,
        source,
        lowMode,
        lowFreq,
        lowAmount,
        lowQ,
        midMode,
        midFreq,
        midAmount,
        midQ,
        highMode,
        highFreq,
        highAmount,
        highQ,
        overallMode,
        overallAmount,
        output,
        autoMatch,
        delta,
        quality,
        paramCount
    };
    enum Meter : std::int32_t
    {
        removed,
        lowActivity,
        midActivity,
        highActivity,
        overallActivity,
        meterCount
    };

    static constexpr std::int32_t latency = CascadeOversampler::latency;

    Magneto();

    std::int32_t latencySamples() const noexcept override { return latency; }
    void processBypassed (float* left, float* right, std::int32_t frames) noexcept override;
    void setParam (std::int32_t index, float value) override;
    float meterValue (std::int32_t index) const override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;

    // The oversampling factor in use (2, 4 or 8).
    std::int32_t factor() const noexcept { return oversamplers[0].factor(); }

private:
    MagnetoSettings decode() const noexcept;
    void applyQuality (std::int32_t quality) noexcept;
    void rebuild (bool force) noexcept;
    void takeUpParameters() noexcept;
    void smooth (std::int32_t frames) noexcept;
    void clearNonFiniteState() noexcept;

    KindParameters params{"magneto"};
    std::array<float, paramCount> lowest{}, highest{}, defaults{};

    double rate = 48000.0;
    double coefficient = 0.0; // per-sample smoothing, 30 ms
    // The drive and output gains the last block ended on (-1 before the first block): a block
    // moves each gain sample by sample from there to its own, never in one step.
    double lastInGain = -1.0, lastOutGain = -1.0;
    MagnetoSettings target, applied, rampStart;
    std::int32_t qualityInUse = 1;
    std::int32_t glideLength = 0, glideProgress = 0; // samples of a requested ramp; 0: exponential
    bool appliedValid = false;

    std::array<CascadeOversampler, 2> oversamplers;
    std::array<DkRuntime, 2> full;
    std::array<LinearDkRuntime, 2> reference;
    Netlist netlist;
    DkModel model;
    double referenceSource = 0.0;
    std::int32_t referenceLowCut = -1;
    double matchFactor = 1.0;
    double makeup = 1.0; // restores the broadband loss of boosting "EQ" bands
    std::array<double, 4> weights{};

    std::array<std::atomic<float>, meterCount> meters;

    DryDelay<latency> dry;
};
} // namespace halvek::fx
