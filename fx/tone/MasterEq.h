// The insert kind "master_eq": six fixed bands (60 Hz, 250 Hz, 600 Hz, 2 kHz, 5 kHz, 12 kHz) with one
// gain knob each, in three voicings: "API" (proportional-Q state-variable bands that glide),
// "Kontakt" (broad fitted bands as matched sections) and "Graphic" (band gains solved by least
// squares so the summed response meets a target curve through the knobs).
//
// Threads: setParam on the message thread touches only the atomic parameter cells; prepare and
// reset while the render cannot reach the module; process on the audio thread.
#pragma once

#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"
#include "fx/tone/BandSection.h"
#include "fx/tone/MatchedDesign.h"

#include <array>

namespace halvek::fx
{
class MasterEq : public Module
{
public:
    static constexpr int bandCount = 6;
    enum Param : std::int32_t
    {
        g60,
        g250,
        g600,
        g2k,
        g5k,
        g12k,
        voicing,
        paramCount
    };
    using Gains = std::array<double, bandCount>;

    // One band of the direct voicings: coefficients, enabled flag, transposed direct form II states.
    struct DirectSection
    {
        MatchedCoefficients c{};
        bool enabled = false;
        std::array<std::array<double, 2>, 2> s{};
    };

    // The analog prototype of a band: zero and pole frequencies (Hz) and Qs, and the gain factor.
    struct Prototype
    {
        double zeroHz, zeroQ, poleHz, poleQ, gainFactor;
    };

    MasterEq();

    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // Its slowest band (60 Hz at its narrowest) falls 120 dB within 0.2 s.
    bool restsAfter (std::int64_t quietFrames) const noexcept override { return (double)quietFrames >= 0.5 * sampleRate; }

    // The "Kontakt" prototype of band `band` for knob `knobDb`.
    static Prototype kontaktPrototype (int band, double knobDb) noexcept;
    // The "Graphic" prototype of band `band` at gain `gainDb`.
    static Prototype graphicPrototype (int band, double gainDb) noexcept;
    // Band gains whose summed responses best meet the target curve through `targets` (dB), after
    // `iterations` rounds of re-linearisation (3 in use).
    static Gains solveGraphic (const Gains& targets, int iterations = 3) noexcept;
    // The 25 frequencies the solver evaluates.
    static const std::array<double, 25>& graphicFrequencies() noexcept;

    const BandSection& band (int index) const noexcept { return bands[(std::size_t)index]; }
    const DirectSection& direct (int index) const noexcept { return directs[(std::size_t)index]; }
    bool usesDirectSections() const noexcept { return directInUse; }

private:
    void update() noexcept;

    KindParameters params{"master_eq"};
    double sampleRate = 48000.0;
    bool directInUse = false;
    std::array<BandSection, bandCount> bands;
    std::array<DirectSection, bandCount> directs;
};
} // namespace halvek::fx
