// The soft-bypass stage: engage test, preparation of the dry path, capture of the input and the
// ramp between processed and dry signal.
#include "processor/base/SoftBypass.h"

#include <algorithm>

namespace halvek
{
// Fades between the processed signal and a dry one, or silence when no dry copy is kept. After
// prepare has sized the storage, each block needs captureBypassInput before the render overwrites
// the buffer and applyBypassRamp after it. The capture leaves the input, delayed through the rings
// where a latency asks for it, in the scratch channels that the ramp mixes in. The gain, 1 for wet
// and 0 for dry, carries over between blocks, so a ramp can span several of them.
int SoftBypass::paddedLength (int frames)
{
    return (frames + 3) / 4 * 4;
}

bool SoftBypass::targetIsWet() const noexcept
{
    if (engage == nullptr)
        return true; // nothing can ask for the bypass
    const std::int64_t word = engage->load (std::memory_order_relaxed);
    const auto low = (std::uint32_t) (std::uint64_t) word;
    // Wet needs the sign bit set and each masked low bit set: with mask 3, a negative word ending
    // in binary 01 is dry. A zero mask leaves only the sign to decide.
    return word < 0 && (mask == 0 || (low & mask) == mask);
}

void SoftBypass::prepare (int blockSize, int channels, int rampMs, int latencySamples, double sampleRate)
{
    // Gain change per sample: 20 ms at 48000 Hz gives 1/960, a full ramp in 960 samples. A zero
    // ramp or rate switches within one sample.
    step = rampMs > 0 && sampleRate > 0.0 ? (float) (1000.0 / (rampMs * sampleRate)) : 1.0f;
    latency = std::max (latencySamples, 0);

    if (mode == latencyMatchedDry)
    {
        // Grown only when needed, else zeroed: a prepare at the same size reuses the memory.
        scratchChannels = std::max (channels, 1);
        scratchLength = std::max (blockSize, 1);
        scratchStride = paddedLength (scratchLength);
        const size_t scratchSize = (size_t) scratchChannels * (size_t) scratchStride;
        if (scratch.size() < scratchSize)
            scratch.assign (scratchSize, 0.0f);
        else
            std::fill (scratch.begin(), scratch.end(), 0.0f);
        scratchClear = true;

        ringChannels = std::max (channels, 1);
        ringLength = std::max (latency, 1);
        ringStride = paddedLength (ringLength);
        const size_t ringSize = (size_t) ringChannels * (size_t) ringStride;
        if (rings.size() < ringSize)
            rings.assign (ringSize, 0.0f);
        else
            std::fill (rings.begin(), rings.end(), 0.0f);
        ringWritePos.store (0, std::memory_order_release);
    }
    // Starting at the target means no ramp runs in the first block after a prepare.
    gain = targetIsWet() ? 1.0f : 0.0f;
}

void SoftBypass::captureBypassInput (const juce::AudioBuffer<float>& buffer, int inputChannels) noexcept
{
    if (mode != latencyMatchedDry || scratchChannels == 0)
        return;

    const int n = std::max (std::min ({ inputChannels, scratchChannels, buffer.getNumChannels() }), 0);
    const int m = std::min (buffer.getNumSamples(), scratchLength);

    // Channels without input must read as silence, not as audio from an earlier block. The flag
    // skips this clearing while the whole scratch is still zero.
    if (! scratchClear)
        for (int c = n; c < scratchChannels; ++c)
            std::fill_n (scratchChannel (c), scratchLength, 0.0f);
    scratchClear = n == 0;

    if (latency > 0)
    {
        const int start = ringWritePos.load (std::memory_order_relaxed);
        const int delayed = std::min (n, delayedChannels.load (std::memory_order_relaxed));
        for (int c = 0; c < n; ++c)
        {
            const float* in = buffer.getReadPointer (c);
            float* dry = scratchChannel (c);
            if (c < delayed)
            {
                float* ring = ringChannel (c);
                int pos = start;
                for (int j = 0; j < m; ++j)
                {
                    // Reading before overwriting the same slot returns the sample stored `latency`
                    // samples ago.
                    dry[j] = ring[pos];
                    ring[pos] = in[j];
                    if (++pos >= latency)
                        pos = 0;
                }
            }
            else
            {
                std::copy_n (in, m, dry);
            }
        }
        // Every channel began at the same start, so the position moves once per block: start 90
        // plus 30 samples at latency 100 gives 20.
        ringWritePos.store ((int) ((start + (std::int64_t) m) % latency), std::memory_order_release);
    }
    else
    {
        for (int c = 0; c < n; ++c)
        {
            if (buffer.hasBeenCleared())
                std::fill_n (scratchChannel (c), m, 0.0f);
            else
                std::copy_n (buffer.getReadPointer (c), m, scratchChannel (c));
        }
    }
}

void SoftBypass::applyBypassRamp (juce::AudioBuffer<float>& buffer) noexcept
{
    const float target = targetIsWet() ? 1.0f : 0.0f;
    // Only a settled wet state can leave early; a settled dry one must still replace the output in
    // every block.
    if (target == 1.0f && gain == 1.0f)
        return;

    // Clamping lands exactly on 0 or 1, which the equality test above depends on.
    const auto moved = [this, target] (float g) {
        return g < target ? std::min (g + step, target) : std::max (g - step, target);
    };

    const int numSamples = buffer.getNumSamples();
    const bool dryAvailable = mode == latencyMatchedDry && scratchLength >= numSamples;

    // Every channel follows the same gain curve from the stored gain.
    float g = gain;
    for (int k = 0; k < buffer.getNumChannels(); ++k)
    {
        g = gain;
        float* out = buffer.getWritePointer (k);
        const float* dry = dryAvailable && k < scratchChannels ? scratchChannel (k) : nullptr;
        for (int j = 0; j < numSamples; ++j)
        {
            g = moved (g);
            out[j] = out[j] * g + (dry != nullptr ? dry[j] : 0.0f) * (1.0f - g);
        }
    }
    // Without channels the loop above never advances the gain, so it is moved here to keep the
    // ramp's timing.
    if (buffer.getNumChannels() == 0)
        for (int j = 0; j < numSamples; ++j)
            g = moved (g);
    gain = g;
}
} // namespace halvek
