// The insert kind "fet_comp": the eight user parameters of the FET compressor, mapped onto its
// circuit. Voicing 0 passes them almost directly; voicing 1 converts them
// through fitted formulas and adds an output band-limiting filter with a fixed make-up gain and its
// own dry/wet mix. The circuit is run the way the host runs a module.
//
// Threads: setParam (with the mapping) on the message thread; meterValue and gainReductionDb on
// any thread; process, processBypassed and reset on the audio thread; prepare while the audio
// thread cannot reach the object.
#pragma once

#include "fx/dynamics/BlockControl.h"
#include "fx/dynamics/FetCompCircuit.h"
#include "fx/dynamics/ParameterCells.h"

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace halvek::fx
{
class FetComp
{
public:
    static constexpr int paramCount = 8;
    enum Param : int
    {
        input = 0,    // "input", dB
        output = 1,   // "output", dB
        attack = 2,   // "attack", 1..7
        release = 3,  // "release", 1..7
        ratio = 4,    // "ratio", choice 0..4: "4:1", "8:1", "12:1", "20:1", "All"
        mix = 5,      // "mix", 0..1
        voicing = 6,  // "voicing", choice 0 or 1
        harmonics = 7 // "harmonics", dB, -24..12 (the minimum reads as off)
    };

    FetComp();

    // Copied from the host's block context before each block.
    BlockControl control;

    std::int32_t latencySamples() const noexcept { return 0; }
    void setParam (int index, float value) noexcept;
    float param (int index) const noexcept
    {
        return params[index];
    }
    float meterValue (int index) const noexcept { return circuit.meterValue (index); }
    MaxMeterCell* meterBuffer (int index) noexcept { return circuit.meterBuffer (index); }
    float gainReductionDb (float levelDb) const noexcept { return circuit.gainReductionDb (levelDb); }

    void prepare (double rate, int maximumBlock, int channels = 2);
    void reset() noexcept;
    // One channel (processed as mono) or the first two, in place.
    void process (float* const* channels, int numChannels, int numFrames) noexcept;
    void processBypassed() noexcept { circuit.processBypassed(); }
    // The circuit and the output filter at rest.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        for (const auto& side : filterState)
            for (const double v : side)
                if (!(std::abs (v) < 1e-7))
                    return false;
        return circuit.restsAfter (quietFrames);
    }

    const FetCompCircuit& innerCircuit() const noexcept { return circuit; }

private:
    void mapParameters() noexcept;
    void outputFilter (float* samples, const float* dry, std::array<double, 4>& state,
                       int frames) const noexcept;

    FetCompCircuit circuit;
    bool circuitJumpNext = true;
    ParameterCells<paramCount> params;
    std::atomic<bool> pendingOutFilterOn{false};
    std::atomic<float> pendingOutMix{1.0f};
    bool outFilterOn = false;
    float outMix = 1.0f;
    std::vector<float> dryLeft, dryRight;
    // High-pass (9.9 Hz) then low-pass (35 kHz), first order; pass-through until prepared.
    double hpB0 = 1.0, hpB1 = 0.0, hpA1 = 0.0, lpB0 = 1.0, lpB1 = 0.0, lpA1 = 0.0;
    // Per channel: high-pass input and output, low-pass input and output.
    std::array<std::array<double, 4>, 2> filterState{};
    int maxBlock = 0;
};
} // namespace halvek::fx
