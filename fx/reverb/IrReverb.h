// The impulse-response reverb ("ir_reverb"): convolves the pre-delayed stereo input with a user's
// response (mono, stereo or true stereo), filters the wet signal with a low and a high cut and
// mixes it with the dry signal. A new response fades in over 50 ms. Message thread: setParam,
// setResponse, collectGarbage, prepare. Audio thread: process, reset.
#pragma once

#include "fx/dsp/Biquad.h"
#include "fx/dsp/GainRamp.h"
#include "fx/dsp/Smoothed.h"
#include "fx/module/AudioAsset.h"
#include "fx/reverb/DcBlocker.h"
#include "fx/reverb/IrSet.h"
#include "fx/reverb/PreDelay.h"
#include "fx/reverb/ReverbContext.h"
#include "fx/reverb/SetHandOver.h"

#include <atomic>
#include <vector>

namespace halvek::fx
{
class IrReverb
{
public:
    // Parameter indexes, in the order of the kind's parameter table.
    enum Param : int
    {
        mix,      // "mix", 0 … 1
        predelay, // "predelay", ms
        lowcut,   // "lowcut", Hz; off at 20.5 and below
        highcut,  // "highcut", Hz; off at 19999 and above
        output,   // "output", dB
        paramCount
    };
    static const float defaults[paramCount];

    IrReverb();
    ~IrReverb();
    IrReverb (const IrReverb&) = delete;
    IrReverb& operator= (const IrReverb&) = delete;

    ReverbContext control;

    // Message thread, audio stopped. Forgets the response: the reverb is silent until the next
    // setResponse().
    void prepare (double sampleRate, int maxBlock, int channels);
    void setParam (int index, float value) noexcept;
    // Message thread: the response's channels at the playback rate (1, 2 or 4 used); empty
    // channels hand over silence.
    void setResponse (const std::vector<std::vector<float>>& channels);
    // The same for an asset, whose level is taken at the rate it was converted from.
    void setAsset (const AudioAsset& asset);
    // The same for channels decoded at `responseRate`: converted to the playback rate first when
    // the two differ by half a hertz or more.
    void setResponse (const std::vector<std::vector<float>>& channels, double responseRate);
    void collectGarbage() noexcept;
    // Audio thread: in place; blocks longer than maxBlock are taken in chunks.
    void process (float* const* channels, int numChannels, int numFrames) noexcept;
    void reset() noexcept;
    int latencySamples() const noexcept { return 0; }
    // Audio thread: the response has rung out after its pre-delay (with the cut filters and the DC
    // blocker), no new response is waiting or fading in and the mix and gain have settled.
    bool restsAfter (std::int64_t quietFrames) const noexcept;

    int retiredSets() const noexcept { return handOver.retiredCount(); }
    bool isFading() const noexcept { return incoming != nullptr; }

private:
    struct Filter
    {
        BiquadCoefficients k{};
        bool on = false;
        float state[2][2] = {};
        void run (float* x, int n, int channel) noexcept;
    };

    void processBlock (float* left, float* right, int n) noexcept;
    void takeParameters() noexcept;
    void convolve (IrSet* set, float* outL, float* outR, int n) noexcept;

    std::atomic<float> params[paramCount];
    std::atomic<bool> dirty{true};
    double sampleRate = 48000.0;
    int maxBlock = 0;
    PreDelay preDelay;
    int preDelaySamples = 0;
    int fadeLength = 1;
    int fadePosition = 0;
    std::vector<float> dry[2], preDelayed[2], wet[2], incomingWet[2], scratch[2], mixRamp, gainRamp,
        monoRight;
    Smoothed mixSmoother;
    GainRamp gainSmoother;
    Filter lowCut, highCut;
    DcBlocker dcBlocker;
    SetHandOver<IrSet> handOver;
    IrSet* current = nullptr;
    IrSet* incoming = nullptr;
};
} // namespace halvek::fx
