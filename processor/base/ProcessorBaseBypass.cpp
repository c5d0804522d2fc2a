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
    if (! primed)
    {
        line.delay = line.targetDelay;
        line.fadeProgress = 0.0f;
        line.fading = false;
    }
}

void runLine (ProcessorBase::BypassLine& line, float* samples, int numSamples)
{
    float* ring = line.buffer.data();
    const int length = (int) line.buffer.size();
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
            line.fadeProgress += 1.0f / (float) line.fadeLength;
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
            pos = 0;
    }
    line.writePos = pos;
}
} // namespace

void ProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The lines exist from construction on (prepareToPlay resizes them), so nothing is built
    // here, prepared or not.
    const int latency = std::max (getLatencySamples(), 0);
    const bool primed = bypassPrimed.load (std::memory_order_relaxed);
    const int channels = std::min (buffer.getNumChannels(), (int) bypassLines.size());
    const int numSamples = buffer.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        auto& line = bypassLines[(size_t) c];
        followDelay (line, std::min (latency, (int) line.buffer.size() - 1), primed);
        runLine (line, buffer.getWritePointer (c), numSamples);
    }

    // Channels beyond the lines pass through untouched.
    bypassPrimed.store (true, std::memory_order_relaxed);
}
} // namespace halvek
