// The algorithmic reverb ("reverb"): a Short character that convolves the pre-delayed input with
// the built-in response at one or two of nine stretch levels, and a Long character that runs the
// plate tank. Message thread: setParam, collectGarbage, prepare. Audio thread: process, reset.
#pragma once

#include "fx/dsp/GainRamp.h"
#include "fx/reverb/DcBlocker.h"
#include "fx/reverb/PreDelay.h"
#include "fx/reverb/ReverbContext.h"
#include "fx/reverb/ReverbTank.h"
#include "fx/reverb/SetHandOver.h"
#include "fx/reverb/StretchedIrSet.h"

#include <atomic>
#include <vector>

namespace halvek::fx
{
class FdnReverb
{
public:
    // Parameter indexes, in the order of the kind's parameter table ("mode", "size", "mix",
    // "short_gain", …, "long_width").
    enum Param : int
    {
        mode,
        size,
        mix,
        shortGain,
        shortDelay,
        shortScaleMin,
        longGain,
        longGainSpan,
        longPredelay,
        longSize,
        longDecayLowMin,
        longDecayLowSpan,
        longDecayHighMin,
        longDecayHighSpan,
        longCrossover,
        longBandwidth,
        longLowShelfHz,
        longLowShelfDb,
        longDamp,
        longInDiff1,
        longInDiff2,
        longDecayDiff1,
        longDecayDiff2,
        longModRate,
        longModDepth,
        longEarlyLevel,
        longEarlyMs,
        longWidth,
        paramCount
    };
    static const float defaults[paramCount];

    FdnReverb();
    ~FdnReverb();
    FdnReverb (const FdnReverb&) = delete;
    FdnReverb& operator= (const FdnReverb&) = delete;

    // Written by the host before each process().
    ReverbContext control;

    // Message thread, audio stopped: sizes every buffer and builds the first set synchronously.
    // `channels` is 1 or 2; a mono channel is processed as a pair and the left result kept.
    void prepare (double sampleRate, int maxBlock, int channels);
    // Message thread: indexes outside the table are ignored.
    void setParam (int index, float value) noexcept;
    float param (int index) const noexcept;
    // Message thread: frees retired sets; rebuilds the set when "short_scale_min" changed.
    void collectGarbage();
    // Audio thread: in place; blocks of any length (taken in chunks of at most maxBlock).
    void process (float* const* channels, int numChannels, int numFrames) noexcept;
    // Audio thread: clears the signal state, keeps the parameters and the set.
    void reset() noexcept;
    int latencySamples() const noexcept { return 0; }
    // Audio thread: both characters have rung out (the tank's decay, the longest stretch level
    // after its delay, the DC blocker) and nothing is moving or waiting to be taken.
    bool restsAfter (std::int64_t quietFrames) const noexcept;
    // Audio thread: the tank's modulation moves on while the reverb rests.
    void rest (int frames) noexcept { tank.advanceModulation (frames); }

    // For tests: the two stretch levels the size selects (−1 none), and sets waiting to be freed.
    std::pair<int, int> activeLevelPair() const noexcept { return {activeLevels[0], activeLevels[1]}; }
    int retiredSets() const noexcept { return handOver.retiredCount(); }

private:
    void takeParameters() noexcept;
    void processChunk (float* left, float* right, int k) noexcept;
    void processShort (float* left, float* right, int k) noexcept;
    bool stepLevelWeights() noexcept;

    ReverbTank tank;
    ReverbTank::Settings tankSettings;
    StretchedIrSet* irSet = nullptr; // audio thread's own once prepared
    // The longer of the set's two responses, in samples, kept with the set so that a rest check
    // does not reach into it; 0 without a set.
    std::int64_t irResponseSamples = 0;
    void takeSet (StretchedIrSet* set) noexcept;
    SetHandOver<StretchedIrSet> handOver;
    std::atomic<float> scaleMinForBuild{0.55f};
    float scaleMinBuilt = -1.0f;
    int activeLevels[2] = {-1, -1};
    // The stretch levels' weights as played, moving in a straight line towards those the size
    // selects by `weightStep` every `blendFrames`; `weightsKnown` false lets them jump.
    float levelWeights[StretchedIrSet::levels] = {}, targetWeights[StretchedIrSet::levels] = {};
    bool weightsKnown = false, weightsApplied = false;
    float weightStep = 1.0f;
    int blendFrames = 128;
    // Both characters always run, so that a change of character crossfades between two warm
    // reverbs: 0 plays Short, 1 Long; moves by `modeStep` per sample.
    float modeMix = 0.0f, modeStep = 1.0f;
    bool modeKnown = false;
    DcBlocker dcBlocker;

    int maxBlock = 0;
    std::vector<float> dry[2], preDelayed[2], longOut[2], monoRight;
    PreDelay preDelay;
    int shortDelaySamples = 0;

    double sampleRate = 0.0;
    bool longMode = false;
    float sizeValue = 0.5f, mixValue = 1.0f;
    GainRamp mixRamp; // the mix as it moves over the block's ramp request
    std::vector<float> mixes;
    bool mixKnown = false;
    float longGainLinear = 1.0f, shortGainLinear = 1.0f;
    std::atomic<float> params[paramCount];
    std::atomic<bool> dirty{true};
};
} // namespace halvek::fx
