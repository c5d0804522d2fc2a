// The insert kind "valve_eq": a shelving equaliser (switchable high-pass, bass boost and bass cut
// shelves, a top boost from two opposing high shelves, an air shelf) followed by a valve gain stage
// (coupling high-pass, two tone filters, a soft clip and a polynomial waveshaper). Corners, gains
// and Qs come from fitted tables indexed by the knob positions. Everything runs at four times the
// host rate, so the module delays by the oversampler's 24 samples, processed or bypassed.
//
// Threads: setParam on the message thread touches only the atomic parameter cells and their
// changed flag; prepare and reset while the render cannot reach the module; process and
// processBypassed on the audio thread.
#pragma once

#include "fx/dsp/BlockRamp.h"
#include "fx/dsp/BypassDelay.h"
#include "fx/dsp/Oversampler4x.h"
#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"

#include <array>

namespace halvek::fx
{
class ValveEq : public Module
{
public:
    enum Param : std::int32_t
    {
        input,
        bassBoost,
        boostFreq,
        hpf,
        topShelf,
        topFreq,
        bassCut,
        cutFreq,
        air,
        attitude,
        trim,
        pad,
        attComp,
        paramCount
    };

    static constexpr std::int32_t latency = Oversampler4x::latency;
    static constexpr std::int32_t subBlock = 16; // samples between coefficient rebuilds

    // The soft clip s(a) = a / (1 + a^p)^(1/p) on magnitudes a = |y| / clipScale.
    static constexpr double clipScale = 2.408489942550659;
    static constexpr double clipExponent = 7.100890159606934;
    static constexpr double clipInverseExponent = 0.14082741424285805;
    static constexpr int clipTableSize = 4098; // entry i at a = i / 512, up to about 8.002
    static constexpr double clipTableLimit = 8.0;

    // The process-wide soft-clip table, built once (thread-safe).
    static const std::array<double, clipTableSize>& softClipTable();
    // s(a) as the stage computes it: the table, linearly interpolated, below 8; the formula
    // above. NaN reads as 0.
    static double softClip (double a) noexcept;

    ValveEq();

    std::int32_t latencySamples() const noexcept override { return latency; }
    void processBypassed (float* left, float* right, std::int32_t frames) noexcept override;
    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // The coupling high-pass, the 20 Hz shelves and the oversampler have fallen silent after a second.
    bool restsAfter (std::int64_t quietFrames) const noexcept override { return (double)quietFrames >= fs4 / 4.0; }

private:
    // A topology-preserving state-variable section: output m0 hp + m1 bp + m2 lp.
    struct Section
    {
        double g = 0.0, k = 1.0, m0 = 1.0, m1 = 0.0, m2 = 0.0;
        bool enabled = false;
        double d = 1.0; // 1 / (1 + g (k + g)), set with the others
    };
    static constexpr std::size_t sectionCount = 10;
    struct SectionState
    {
        double s1 = 0.0, s2 = 0.0;
    };

    struct Channel
    {
        Oversampler4x oversampler;
        std::array<SectionState, sectionCount> sections{};
        double coupling = 0.0, dcBlock = 0.0; // one-pole low-pass states
    };

    void takeParameters() noexcept;
    void rebuild (std::int32_t t) noexcept;
    void setSection (std::size_t index, const Section& s) noexcept;
    // Samples [offset, offset + frames) of the first `count` channels of io.
    template <std::size_t count>
    void runChannels (float* const* io, std::int32_t offset, std::int32_t frames) noexcept;
    void clearSignalState() noexcept;
    double prewarp (double hz) const noexcept;

    KindParameters params{"valve_eq"};
    std::array<BlockRamp, paramCount> ramps{};
    bool coefficientsDirty = true;

    double fs4 = 192000.0;
    double inputGain = 1.0, outputGain = 1.0, driveGain = 1.0;
    double c7 = 0.0, c8 = 0.0, c9 = 0.0;
    double couplingCoeff = 0.0, dcBlockCoeff = 0.0;
    std::array<Section, sectionCount> sections{};

    std::array<Channel, 2> channels{};
    BypassDelay<latency> bypassLine;
};
} // namespace halvek::fx
