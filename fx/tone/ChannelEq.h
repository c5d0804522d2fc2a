// The insert kind "channel_eq": a console-style four-band equaliser with high- and low-pass
// filters. Knob values map through fitted tables onto the values that give the modelled analog
// response; "Analog" detunes left and right slightly and adds a soft output clip.
//
// Threads: setParam on the message thread touches only the atomic parameter cells; prepare and
// reset while the render cannot reach the module; process on the audio thread.
#pragma once

#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"
#include "fx/tone/BandSection.h"
#include "fx/tone/MatchedSection.h"

#include <array>

namespace halvek::fx
{
class ChannelEq : public Module
{
public:
    enum Param : std::int32_t
    {
        lfFreq,
        lfGain,
        lfBell,
        lmfFreq,
        lmfGain,
        lmfQ,
        hmfFreq,
        hmfGain,
        hmfQ,
        hfFreq,
        hfGain,
        hfBell,
        hpf,
        lpf,
        black,
        analog,
        voicing,
        paramCount
    };
    // The matched sections in processing order, after the high-pass.
    enum Matched : std::size_t
    {
        lowPassSection,
        lowBand,
        lowMidBand,
        highMidBand,
        highBand,
        highCompanion,
        matchedCount
    };

    ChannelEq();

    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // Its slowest section (a 30 Hz band or the 20 Hz high-pass) falls 120 dB within 0.2 s; the
    // soft clip holds nothing.
    bool restsAfter (std::int64_t quietFrames) const noexcept override { return (double)quietFrames >= 0.5 * sampleRate; }

    // For displays and tests: the sections as the last block left them.
    const BandSection& highPassSection() const noexcept { return highPass; }
    const MatchedSection& matchedSection (std::size_t index) const noexcept { return matched[index]; }
    bool analogOn() const noexcept { return analogIsOn; }

    // The output soft clip applied while analog is on.
    static float analogClip (float x) noexcept;

private:
    void updateTargets() noexcept;

    KindParameters params{"channel_eq"};
    double sampleRate = 48000.0;
    bool analogIsOn = true;
    BandSection highPass;
    std::array<MatchedSection, matchedCount> matched;
};
} // namespace halvek::fx
