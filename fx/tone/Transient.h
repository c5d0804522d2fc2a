// The insert kind "transient": a stereo-linked transient shaper that raises or lowers the attack
// and the sustain of drum hits. "Differential" turns fast-against-slow envelope ratios into attack
// and sustain signals shaped by one of three voicings; "Classic" crossfades between an attack
// and a sustain gain. One gain per sample, from the louder channel, applied to both.
//
// Threads: setParam on the message thread touches only the atomic parameter cells; prepare and
// reset while the render cannot reach the module; process on the audio thread.
#pragma once

#include "fx/dsp/GainRamp.h"
#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"
#include "fx/tone/TransientDetector.h"

namespace halvek::fx
{
class Transient : public Module
{
public:
    enum Param : std::int32_t
    {
        attack,
        sustain,
        output,
        mode,
        voicing,
        paramCount
    };

    Transient();

    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // Thirty times its slowest envelope time of the running mode: the envelopes have fallen far
    // below the detector's floor and the outputs have settled where silence holds them.
    bool restsAfter (std::int64_t quietFrames) const noexcept override;

    // Receives the voicing table right after it is loaded and before it is used; unchanged here.
    virtual void adjustVoicing (TransientVoicing& table) noexcept {}

    const TransientDetector& detector() const noexcept { return differential; }
    int loadedVoicing() const noexcept { return loaded; }

private:
    void update (std::uint8_t request, std::int32_t count) noexcept;
    void processDifferential (float* left, float* right, std::int32_t frames) noexcept;
    void processClassic (float* left, float* right, std::int32_t frames) noexcept;
    // Calls perSample (i, output gain of sample i) for every sample of a block, in order.
    template <typename PerSample>
    void forEachOutputGain (std::int32_t frames, PerSample&& perSample) noexcept;

    KindParameters params{"transient"};
    double sampleRate = 48000.0;
    int loaded = -1;
    TransientVoicing table{};
    TransientDetector differential;
    double attackGain = 1.0, sustainGain = 1.0;
    GainRamp outputGain;      // "output", over the block's ramp request
    double outputLevel = 1.0; // its target, exactly
    bool outputKnown = false;
    double attackAmount = 0.0, sustainAmount = 0.0, clipCeiling = 0.0;
    bool classic = false;
    // Classic mode: envelopes, gate and their coefficients.
    double e1 = 0.0, e2 = 0.0, gate = 0.0;
    double e1Attack = 0.0, e1Release = 0.0, e2Attack = 0.0, e2Release = 0.0, gateSmoothing = 0.0;
};
} // namespace halvek::fx
