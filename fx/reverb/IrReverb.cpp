// The impulse-response reverb per block: hand-over of a new set (fading in over 50 ms), parameters,
// pre-delay, convolution, cut filters, smoothed mix and output gain.
#include "fx/reverb/IrReverb.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/reverb/AudioAssetLoading.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
// Each block first picks up a newly built response set and the parameters, then runs delayed input
// through the convolvers, cut filters and DC blocker before blending it with the dry signal. The
// message thread stores parameters in atomics behind one dirty flag and passes finished sets
// through the hand-over. The audio thread takes both at the start of a block and gives replaced
// sets back for the message thread to free. prepare() must run before process(), which otherwise
// returns without touching the audio.
const float IrReverb::defaults[paramCount] = {1.0f, 0.0f, 20.0f, 20000.0f, 0.0f};

IrReverb::IrReverb()
{
    // With these defaults the signal is fully wet at 0 dB and both cuts are off, as 20 lies below
    // the 20.5 threshold and 20000 above 19999.
    for (int i = 0; i < paramCount; ++i)
        params[i].store (defaults[i], std::memory_order_relaxed);
}

IrReverb::~IrReverb()
{
    // Sets taken from the hand-over belong to this object; either pointer may be null, which
    // delete ignores.
    delete current;
    delete incoming;
}

void IrReverb::setParam (int index, float value) noexcept
{
    if (index < 0 || index >= paramCount)
        return;
    // The value goes in before the flag's release store, so a block that sees the flag also sees
    // the value. Range limits are applied later, in takeParameters().
    params[index].store (value, std::memory_order_relaxed);
    dirty.store (true, std::memory_order_release);
}

void IrReverb::prepare (double rate, int block, int channels)
{
    sampleRate = rate;
    maxBlock = std::max (1, block);
    for (int c = 0; c < 2; ++c)
    {
        for (auto* buffer : {&dry[c], &preDelayed[c], &wet[c], &incomingWet[c], &scratch[c]})
            buffer->assign ((std::size_t)maxBlock, 0.0f);
    }
    mixRamp.assign ((std::size_t)maxBlock, 0.0f);
    gainRamp.assign ((std::size_t)maxBlock, 0.0f);
    // Stays empty when prepared for two channels or more, so a one-channel process() needs a
    // prepare() with fewer than two.
    monoRight.assign (channels < 2 ? (std::size_t)maxBlock : 0, 0.0f);
    // Room for the longest pre-delay, 250 ms, plus one block: at 48 kHz with blocks of 512 that is
    // 512 + 12000 + 1 = 12513 samples.
    preDelay.prepare ((std::size_t) (maxBlock + (int)std::ceil (0.25 * rate) + 1));

    // Sets are built for one sample rate, so none may survive a change of it. Deleting them here
    // directly relies on the audio being stopped.
    delete current;
    delete incoming;
    current = incoming = nullptr;
    handOver.discardPending();
    handOver.drain();
    fadeLength = std::max (1, (int)std::floor (0.05 * rate));
    fadePosition = 0;

    const auto length = (std::int32_t)std::floor (0.02 * rate);
    mixSmoother.sampleRate = rate;
    mixSmoother.rampLength = length;
    gainSmoother.rampLength = length;
    for (auto* f : {&lowCut, &highCut})
        std::fill (&f->state[0][0], &f->state[0][0] + 4, 0.0f);
    dcBlocker.prepare (rate);
    dirty.store (true, std::memory_order_release);
    // A temporary context with ramp mode 1 and no freeze makes the mix and gain start at their
    // values instead of gliding there; the host's own context is put back afterwards.
    const auto saved = control;
    control = {1, 0, false, {}};
    takeParameters();
    control = saved;
}

void IrReverb::setResponse (const std::vector<std::vector<float>>& channels)
{
    // Building the set here keeps its allocation and analysis off the audio thread, which only
    // swaps pointers.
    handOver.drain();
    handOver.offer (IrSet::build (channels, sampleRate));
}

void IrReverb::setAsset (const AudioAsset& asset)
{
    handOver.drain();
    handOver.offer (IrSet::build (asset.channels, sampleRate, asset.sourceRate, asset.sourceEnergy));
}

void IrReverb::setResponse (const std::vector<std::vector<float>>& channels, double responseRate)
{
    if (channels.empty() || channels[0].empty() || std::fabs (responseRate - sampleRate) < 0.5)
    {
        setResponse (channels);
        return;
    }
    const int used = (int)std::min<std::size_t> (channels.size(), 4);
    const int length = (int)channels[0].size();
    juce::AudioBuffer<float> source (used, length);
    for (int c = 0; c < used; ++c)
        source.copyFrom (c, 0, channels[(std::size_t)c].data(),
                         std::min (length, (int)channels[(std::size_t)c].size()));
    AudioAsset converted;
    converted.channels.resize ((std::size_t)used);
    resampleAsset (source, used, converted.channels, responseRate, sampleRate);
    converted.sourceRate = responseRate;
    // Measured on the original samples, because the set's normalising pairs this energy with the
    // source rate and corrects for the changed number of taps itself.
    converted.sourceEnergy = IrSet::loudestEnergy (channels);
    setAsset (converted);
}

void IrReverb::collectGarbage() noexcept
{
    handOver.drain();
}

void IrReverb::reset() noexcept
{
    preDelay.clear();
    for (auto* set : {current, incoming})
        if (set != nullptr)
        {
            set->a.reset();
            set->b.reset();
        }
    for (auto* f : {&lowCut, &highCut})
        std::fill (&f->state[0][0], &f->state[0][0] + 4, 0.0f);
    dcBlocker.clear();
}

bool IrReverb::restsAfter (std::int64_t quietFrames) const noexcept
{
    if (maxBlock == 0)
        return true; // never prepared: nothing rings
    // A frozen reverb with a changed parameter does not rest, since the flag stays set until the
    // freeze ends.
    if (dirty.load (std::memory_order_acquire) || handOver.waiting() || incoming != nullptr ||
        mixSmoother.ramping() || gainSmoother.current() != gainSmoother.target())
        return false;
    const std::int64_t response =
        current != nullptr ? std::max (current->a.responseLength(), current->b.responseLength()) : 0;
    // The cut filters (20 Hz at the lowest) and the DC blocker's 5 Hz pole fall by 120 dB within 0.6 s.
    return quietFrames >= preDelaySamples + response + (std::int64_t)std::ceil (sampleRate);
}

void IrReverb::takeParameters() noexcept
{
    // Returning before the exchange leaves the flag set, so changes made during a freeze are taken
    // once it ends.
    if (control.freeze)
        return;
    // A non-zero ramp mode goes on even without a change, so that the host's ramp request reaches
    // both smoothers. A setParam() landing after the exchange raises the flag again for the next
    // block.
    if (!dirty.exchange (false, std::memory_order_acq_rel) && control.rampMode == 0)
        return;
    auto p = [this] (int i) { return params[i].load (std::memory_order_relaxed); };
    mixSmoother.setTarget (control.rampMode, control.rampLength, std::clamp (p (mix), 0.0f, 1.0f));
    // Decibels to a linear factor: 0 dB gives 1, −6 dB about 0.501.
    const auto gain = (float)std::pow (10.0, std::clamp (p (output), -24.0f, 12.0f) * 0.05);
    gainSmoother.setTarget (control.rampMode, control.rampLength, gain);
    preDelaySamples = (int)std::lround (std::clamp (p (predelay), 0.0f, 250.0f) * 0.001 * sampleRate);

    // Keeps the cut frequencies below half the sample rate: at 32 kHz a high cut of 18000 Hz is
    // designed at 14400 Hz.
    const auto ceiling = (float)(0.45 * sampleRate);
    lowCut.on = p (lowcut) > 20.5f;
    if (lowCut.on)
        lowCut.k = designBiquad ({highPass, std::min (p (lowcut), ceiling), 0.0f, 0.7071f}, sampleRate);
    highCut.on = p (highcut) < 19999.0f;
    if (highCut.on)
        highCut.k = designBiquad ({lowPass, std::min (p (highcut), ceiling), 0.0f, 0.7071f}, sampleRate);
}

void IrReverb::Filter::run (float* x, int n, int channel) noexcept
{
    // The states are bound by reference so they carry over to the next block, one pair per
    // channel; the coefficients are a local copy.
    auto& [s1, s2] = state[channel];
    const auto [b0, b1, b2, a1, a2] = k;
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        x[i] = y;
    }
}

void IrReverb::convolve (IrSet* set, float* outL, float* outR, int n) noexcept
{
    if (set == nullptr || !set->ready)
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        return;
    }
    // The first convolver feeds the left input to both outputs through responses 0 and 1, the
    // second the right input through 2 and 3. The left output is therefore left input by response
    // 0 plus right input by response 2, summed through scratch.
    if (set->trueStereo)
    {
        float* a[] = {outL, outR};
        float* b[] = {scratch[0].data(), scratch[1].data()};
        set->a.process (preDelayed[0].data(), a, n);
        set->b.process (preDelayed[1].data(), b, n);
        for (int i = 0; i < n; ++i)
        {
            outL[i] += scratch[0][(std::size_t)i];
            outR[i] += scratch[1][(std::size_t)i];
        }
        return;
    }
    set->a.process (preDelayed[0].data(), &outL, n);
    set->b.process (preDelayed[1].data(), &outR, n);
}

void IrReverb::process (float* const* channels, int numChannels, int numFrames) noexcept
{
    if (maxBlock == 0 || numChannels < 1)
        return;
    // A NaN or an infinity let into the convolution or the DC blocker would stay there for good.
    zeroUnsafeSamples (channels, std::min (numChannels, 2), std::max (numFrames, 0));
    int offset = 0;
    // The body runs once even for zero frames, so waiting sets and parameters are still taken.
    // With maxBlock 512, 1200 frames go as 512, 512 and 176.
    do
    {
        const int k = std::min (maxBlock, std::max (0, numFrames - offset));
        float* left = channels[0] + offset;
        float* right;
        if (numChannels >= 2)
            right = channels[1] + offset;
        else
        {
            std::copy (left, left + k, monoRight.begin());
            right = monoRight.data();
        }
        processBlock (left, right, k);
        offset += k;
    } while (offset < numFrames);
}

void IrReverb::processBlock (float* left, float* right, int n) noexcept
{
    // Room for two retirements: the current set now, the fading-in one when its fade ends.
    if (IrSet* arrived = handOver.take (2))
    {
        if (current == nullptr)
            current = arrived;
        else
        {
            // A third set arriving mid-fade ends that fade: the set fading in becomes current and
            // the newest starts from zero against it.
            if (incoming != nullptr)
            {
                handOver.retire (current);
                current = incoming;
            }
            incoming = arrived;
            fadePosition = 0;
        }
    }
    takeParameters();
    if (n <= 0)
        return;

    std::copy (left, left + n, dry[0].begin());
    std::copy (right, right + n, dry[1].begin());
    preDelay.process (left, right, preDelayed[0].data(), preDelayed[1].data(), n, preDelaySamples);

    float* wetL = wet[0].data();
    float* wetR = wet[1].data();
    convolve (current, wetL, wetR, n);
    if (incoming != nullptr)
    {
        convolve (incoming, incomingWet[0].data(), incomingWet[1].data(), n);
        for (int j = 0; j < n; ++j)
        {
            // At 48 kHz the fade lasts 2400 samples, its weight rising from 1/2400 to 1 and held
            // there by the min.
            const float w = std::min ((float)(fadePosition + j + 1) / (float)fadeLength, 1.0f);
            wetL[j] += (incomingWet[0][(std::size_t)j] - wetL[j]) * w;
            wetR[j] += (incomingWet[1][(std::size_t)j] - wetR[j]) * w;
        }
        fadePosition = std::min (fadePosition + n, fadeLength);
        // With the ring full the fade holds at its end (the output is the incoming set's) until
        // the message thread has made room.
        if (fadePosition >= fadeLength && handOver.retire (current))
        {
            current = incoming;
            incoming = nullptr;
        }
    }

    // Filtering after the crossfade lets one filter state per channel serve both sets.
    for (int c = 0; c < 2; ++c)
    {
        if (lowCut.on)
            lowCut.run (wet[c].data(), n, c);
        if (highCut.on)
            highCut.run (wet[c].data(), n, c);
        dcBlocker.run (wet[c].data(), n, c);
    }

    // The mix renders as the gain does: current + (j + 1)·step while the ramp lasts, then the target.
    for (int j = 0; j < n; ++j)
        mixRamp[(std::size_t)j] = j < mixSmoother.remaining - 1
                                      ? mixSmoother.current + (float)(j + 1) * mixSmoother.step
                                      : mixSmoother.target;
    // The loop above only reads the smoother, so it must move on afterwards, by the same n.
    mixSmoother.advance (n);
    gainSmoother.render (gainRamp.data(), n);

    for (int j = 0; j < n; ++j)
    {
        const float m = mixRamp[(std::size_t)j], g = gainRamp[(std::size_t)j];
        // The gain covers dry and wet alike: dry 0.5, wet 0.1, mix 0.25 and gain 0.5 give 0.4 ·
        // 0.5 = 0.2.
        left[j] = (dry[0][(std::size_t)j] + (wetL[j] - dry[0][(std::size_t)j]) * m) * g;
        right[j] = (dry[1][(std::size_t)j] + (wetR[j] - dry[1][(std::size_t)j]) * m) * g;
    }
}
} // namespace halvek::fx
