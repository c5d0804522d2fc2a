// The base of the detector-linked compressor inserts: N stored parameters that each kind turns
// into a LinkedSettings record (computeSettings), and one detector that listens to the louder of
// the two channels and sets a gain shared by both. Kinds add stages around it by overriding the
// block hooks.
//
// Threads: as CompressorFront says; gainReductionDb may also run on any thread (it reads only the
// parameters). prepare runs while the audio thread cannot reach the
// object; process, processBypassed and reset run on the audio thread.
#pragma once

#include "fx/dsp/GainRamp.h"
#include "fx/dsp/SampleGuard.h"
#include "fx/dynamics/CompressorFront.h"
#include "fx/dynamics/LinkedDetector.h"
#include "fx/dynamics/LinkedSettings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace halvek::fx
{
template <int N> class LinkedComp : public CompressorFront<N>
{
public:
    using Params = typename CompressorFront<N>::Params;
    // The detector takes new settings at once; the gain on the signal (input and output gain
    // together) and the mix move over the block's ramp request (20 ms of its own).
    using CompressorFront<N>::control;

    // The steady gain change (dB) of the static curve at an input level, with the input gain and
    // the mix folded in and the output gain left out.
    virtual float gainReductionDb (float levelDb) const noexcept
    {
        const LinkedSettings s = settingsNow();
        const double gIn = 20.0 * std::log10 (std::max (1e-9, s.inputGain));
        const double o = (double)levelDb + gIn - s.thresholdDb;
        const double g = LinkedDetector::curveGainDb (o, s.slope, s.kneeDb, s.kneeCurve);
        const double mix = s.mix;
        return (float)(20.0 *
                       std::log10 (mix * std::pow (10.0, (gIn + std::min (0.0, g)) / 20.0) + (1.0 - mix)));
    }

    virtual void prepare (double rate, int maximumBlock, int channels = 2)
    {
        sampleRateValue = rate;
        detector.setSampleRate (rate);
        maxBlock = std::max (1, maximumBlock);
        sideChain.assign ((std::size_t)maxBlock, 0.0);
        reduction.assign ((std::size_t)maxBlock, 0.0);
        gains.assign ((std::size_t)maxBlock, 1.0f);
        mixes.assign ((std::size_t)maxBlock, 1.0f);
        gainRamp.rampLength = mixRamp.rampLength = GainRamp::ownLengthAt (rate);
        mixRamp.linearOwnRamp = true;
        rampsKnown = false;
        this->openMeter();
        this->markParamsDirty();
    }

    // Clears the detector's signal state; the coefficients and the parameters stay.
    virtual void reset() noexcept { detector.clear(); }

    virtual void processBypassed() noexcept { this->clearMeterValue(); }

    // The detector has released to nothing, and the kind's own stages have had their tail.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        return !this->meterOpen() || (detector.atRest() && quietFrames >= stageTailSamples());
    }

    // One host block in place: one channel (it drives the detector alone) or the first two. Bad
    // samples count as 0; the settings are refreshed once, and a block longer than the prepared
    // maximum is worked through in pieces of at most that size.
    void process (float* const* channels, int numChannels, int numFrames) noexcept
    {
        if (numChannels <= 0 || !this->meterOpen()) // nothing before prepare
            return;
        const int used = std::min (numChannels, 2);
        if (numFrames > 0)
            zeroUnsafeSamples (channels, used, numFrames);
        applySettings();
        startBlock();
        blockMax = -1.0f;
        if (numFrames <= 0)
            blockMax = 0.0f;
        for (int start = 0; start < numFrames; start += maxBlock)
            processPiece (channels[0] + start, used > 1 ? channels[1] + start : nullptr,
                          std::min (maxBlock, numFrames - start));
        if (blockMax >= 0.0f)
            this->reportBlock (blockMax, blockMax);
    }

    // What computeSettings makes of the current parameters (any thread).
    LinkedSettings settingsNow() const noexcept
    {
        LinkedSettings s;
        computeSettings (loadParams(), s);
        return s;
    }

    // The settings of the last refresh, and the parameter snapshot taken with them.
    const LinkedSettings& settings() const noexcept { return current; }
    const Params& snapshot() const noexcept { return snapshotValues; }
    double sampleRate() const noexcept { return sampleRateValue; }
    int maximumBlock() const noexcept { return maxBlock; }

protected:
    explicit LinkedComp (const Params& defaults) noexcept : CompressorFront<N> (defaults) {}

    // Fills `s` (holding the family's defaults) from the live parameters `p`. Pure: it runs on the
    // audio thread at a refresh and on any thread that asks gainReductionDb.
    virtual void computeSettings (const Params& p, LinkedSettings& s) const noexcept = 0;

    // After the settings refresh, before the first piece of a block.
    virtual void startBlock() noexcept {}

    // Samples of silence the kind's stages beside the detector take to fall 120 dB (a colour
    // stage's 8 Hz blocker, a gate's hold and release).
    virtual std::int64_t stageTailSamples() const noexcept { return 0; }

    // One piece of at most maximumBlock() frames, in place; right may be null. Kinds that add
    // stages override it and call renderPiece for the compressor.
    virtual void processPiece (float* left, float* right, int frames) noexcept
    {
        renderPiece (left, right, frames);
    }

    // Link, detect, apply gain and mix, and count the piece's largest reduction for the meter.
    void renderPiece (float* left, float* right, int frames) noexcept
    {
        const double inputGain = current.inputGain;
        const float* louder = right != nullptr ? right : left;
        for (int i = 0; i < frames; ++i)
        {
            const float l = left[i], r = louder[i];
            sideChain[(std::size_t)i] = (double)(std::abs (r) > std::abs (l) ? r : l) * inputGain;
        }
        float largest = 0.0f;
        for (int i = 0; i < frames; ++i)
        {
            const double gr = detector.process (sideChain[(std::size_t)i]);
            reduction[(std::size_t)i] = gr;
            largest = std::max (largest, (float)gr);
        }
        constexpr double dbToNeper = 0.11512925464970229; // ln(10) / 20: 10^(-x/20) = exp(-x ln10/20)
        gainRamp.render (gains.data(), frames);
        mixRamp.render (mixes.data(), frames);
        for (int i = 0; i < frames; ++i)
        {
            const float g =
                (float)(std::exp (-reduction[(std::size_t)i] * dbToNeper) * gains[(std::size_t)i]);
            const float mix = mixes[(std::size_t)i], dry = 1.0f - mix;
            left[i] = mix * (left[i] * g) + dry * left[i];
            if (right != nullptr)
                right[i] = mix * (right[i] * g) + dry * right[i];
        }
        blockMax = std::max (blockMax, largest);
    }

    using CompressorFront<N>::loadParams;

private:
    void applySettings() noexcept
    {
        if (control.freeze)
            return;
        if (!this->takeParamsDirty() && control.rampMode == 0)
            return;
        snapshotValues = loadParams();
        LinkedSettings s;
        computeSettings (snapshotValues, s);
        detector.configure (s);
        current = s;
        // The first settings after prepare are taken at once.
        const auto mode = rampsKnown ? control.rampMode : std::uint8_t (1);
        gainRamp.setTarget (mode, control.rampLength, (float)(s.inputGain * s.outputGain));
        mixRamp.setTarget (mode, control.rampLength, (float)s.mix);
        rampsKnown = true;
    }

    LinkedDetector detector;
    double sampleRateValue = 0.0;
    Params snapshotValues{};
    LinkedSettings current;
    std::vector<double> sideChain, reduction;
    GainRamp gainRamp, mixRamp;
    std::vector<float> gains, mixes;
    bool rampsKnown = false;
    int maxBlock = 1;
    float blockMax = -1.0f;
};
} // namespace halvek::fx
