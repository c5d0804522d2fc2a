// The host-bypassed path: each channel runs through a delay line that matches the latency the
// processor reports, crossfading over 256 samples when that latency changes.
#include "processor/base/ProcessorBase.h"

#include <algorithm>

namespace halvek
{
namespace
{
int wrapped (int position, int length)
{
    return position < 0 ? position + length : position;
}

void followDelay (ProcessorBase::BypassLine& line, int wanted, bool primed)
{
    if (line.fading)
    {
        if (wanted != line.targetDelay)
        {
            line.delay = line.targetDelay;
            line.fadeProgress = 0.0f;
            line.targetDelay = wanted;
        }
    }
    else if (wanted != line.delay)
    {
        line.targetDelay = wanted;
        line.fadeProgress = 0.0f;
        line.fading = true;
    }

    // The first bypassed block after the lines were built jumps to the delay: there is no
    // earlier output to fade from.
    if (!primed)
    {
        line.delay = line.targetDelay;
        line.fadeProgress = 0.0f;
        line.fading = false;
    }
}

void runLine (ProcessorBase::BypassLine& line, float* samples, int numSamples)
{
    float* ring = line.buffer.data();
    int length = line.length;
    int pos = line.writePos;

    for (int j = 0; j < numSamples; ++j)
    {
        ring[pos] = samples[j];
        const float y = ring[wrapped (pos - line.delay, length)];
        if (line.fading)
        {
            const float z = ring[wrapped (pos - line.targetDelay, length)];
            const float p = line.fadeProgress;
            samples[j] = (1.0f - p) * y + p * z;
            line.fadeProgress += 1.0f / (float)line.fadeLength;
            if (line.fadeProgress >= 1.0f)
            {
                line.delay = line.targetDelay;
                line.fadeProgress = 0.0f;
                line.fading = false;
            }
        }
        else
        {
            samples[j] = y;
        }
        if (++pos >= length)
        {
            // Where the ring would wrap, it may grow instead: the writes go on past the old end,
            // and every sample it holds stays where a delay reads it.
            if (line.growTo > length)
            {
                line.history = length - (j + 1); // whole again after the samples still to come
                length = line.length = line.growTo;
                line.growTo = 0;
            }
            else
            {
                pos = 0;
            }
        }
    }
    line.writePos = pos;
    line.history = std::min (line.history + numSamples, length);
}
} // namespace

void ProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The lines exist from construction on (prepareToPlay resizes them), so nothing is built
    // here, prepared or not.
    const int latency = std::max (getLatencySamples(), 0);
    const bool primed = bypassPrimed.load (std::memory_order_relaxed);
    const int channels = std::min (buffer.getNumChannels(), (int)bypassLines.size());
    const int numSamples = buffer.getNumSamples();
    const int present = bypassPresentLength.load (std::memory_order_acquire);

    for (int c = 0; c < channels; ++c)
    {
        auto& line = bypassLines[(size_t)c];
        const int capacity = (int)line.buffer.size();
        const int wanted = std::min (latency, capacity - 1);
        // The ring grows to the pages made present for the latency; a latency reported without
        // them still gets its ring.
        if (wanted >= line.length)
            line.growTo = std::max ({line.growTo, std::min (present, capacity), wanted + 1});
        // A delay the ring does not hold yet waits until it does.
        const int reach = std::min (line.history, line.length - 1);
        const int held = line.fading ? line.targetDelay : line.delay;
        followDelay (line, wanted <= reach ? wanted : (primed ? held : reach), primed);
        runLine (line, buffer.getWritePointer (c), numSamples);
    }

    // Channels beyond the lines pass through untouched.
    bypassPrimed.store (true, std::memory_order_relaxed);
}
} // namespace halvek
