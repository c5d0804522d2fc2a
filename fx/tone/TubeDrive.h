// The insert kind "tube_drive": a valve gain stage. Each channel is driven into a fitted
// asymmetric soft-clipping curve at four times the sample rate; two slow states model grid-current
// blocking (a bias shift and a gain reduction that build on strong negative swings and recover
// over tens of milliseconds). A fixed high-pass and two shelves voice the result, and the output is
// scaled so that the small-signal gain equals the Output control apart from those filters.
//
// Threads: setParam on the message thread touches only the atomic parameter cells; prepare while
// the render cannot reach the module; process and processBypassed on the audio thread.
#pragma once

#include "fx/dsp/Biquad.h"
#include "fx/dsp/BypassDelay.h"
#include "fx/dsp/GainRamp.h"
#include "fx/dsp/Oversampler4x.h"
#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"

#include <array>

namespace halvek::fx
{
class TubeDrive : public Module
{
public:
    enum Param : std::int32_t
    {
        drive,
        mode,
        bias,
        overdrive,
        output,
        paramCount
    };

    // One voicing of the stage (dB, Hz, per-ms rates and ms as noted).
    struct Voicing
    {
        float gainOffset;     // dB added to the input gain
        float operatingPoint; // stage bias at Bias 0
        float clipPositive;   // curve scale J for positive stage values
        float clipNegative;   // curve scale J for negative stage values
        float knee;           // curve exponent p
        float biasDown;       // operating-point rise per unit of negative Bias
        float biasUp;         // operating-point rise per unit of positive Bias
        float gridThreshold;  // grid current flows below -gridThreshold
        float shiftCharge;    // bias-shift charge rate, per ms
        float shiftRecovery;  // bias-shift recovery, ms (at least 0.1)
        float gainCharge;     // gain-reduction charge rate, per ms
        float gainRecovery;   // gain-reduction recovery, ms (at least 0.1)
        float shiftLimit;     // the bias shift saturates softly at +- this
        float lowShelfGain;   // dB
        float lowShelfFreq;   // Hz
        float highShelfGain;  // dB, corner 6000 Hz
    };

    // The fitted model: 40 floats.
    struct ModelConstants
    {
        std::array<float, 5> driveCurve; // input gain in dB at drive 0, 0.25, 0.5, 0.75, 1
        Voicing triode, pentode;
        float overdriveGain;     // dB added to the input gain with Overdrive on
        float overdriveHighPass; // Hz, input high-pass with Overdrive on
        float outputHighPass;    // Hz, fixed output high-pass
    };

    static constexpr std::int32_t latency = Oversampler4x::latency;
    static constexpr float highShelfFreq = 6000.0f;

    // The stage curve S(u) = u / ((|u| / J)^p + 1)^(1/p), J by the sign of u.
    static double curve (double u, double clipPositive, double clipNegative, double knee) noexcept;

    TubeDrive();

    std::int32_t latencySamples() const noexcept override { return latency; }
    void processBypassed (float* left, float* right, std::int32_t frames) noexcept override;
    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // The grid-current states recover within tens of milliseconds; the filters and the
    // oversampler have fallen silent after a second.
    bool restsAfter (std::int64_t quietFrames) const noexcept override { return (double)quietFrames >= sampleRate; }

    virtual ModelConstants modelConstants() const noexcept;

    // The derived gains of the current settings (for tests): input gain, operating point,
    // output gain.
    double inputGain() const noexcept { return gin; }
    double operatingPointInUse() const noexcept { return v; }
    double outputGain() const noexcept { return gout; }
    // The bias-shift and gain-reduction states of a channel (for tests).
    double shiftState (int channel) const noexcept { return sigma[(std::size_t)channel]; }
    double gainState (int channel) const noexcept { return rho[(std::size_t)channel]; }

private:
    struct Filter
    {
        BiquadCoefficients c{};
        bool active = false;
        std::array<std::array<float, 2>, 2> state{}; // s1, s2 per channel
    };

    void updateCoefficients() noexcept;
    double stageCurve (double u) const noexcept;
    void runFilter (Filter& f, float* x, int channel, std::int32_t frames) noexcept;
    void clearSignalState() noexcept;

    KindParameters params{"tube_drive"};
    ModelConstants model{};
    Voicing voice{};
    double sampleRate = 48000.0;
    bool overdriveOn = false;
    double gin = 1.0, v = 0.0, sv = 0.0, gout = 1.0;
    // The gain into the stage and the product of the gains into and out of it (the level the
    // stage's compensation keeps) move over the block's ramp request, so the drive knob changes
    // the drive, not the level, from one sample to the next.
    GainRamp inputRamp, throughRamp;
    bool gainsKnown = false;
    double shiftDecay = 0.0, shiftRate = 0.0, gainDecay = 0.0, gainRate = 0.0, odCoeff = 1.0;

    std::array<Oversampler4x, 2> oversamplers;
    std::array<double, 2> sigma{}, rho{}, odInput{}, odOutput{};
    Filter highPass, lowShelf, highShelf;
    BypassDelay<latency> bypassLine;
};
} // namespace halvek::fx
