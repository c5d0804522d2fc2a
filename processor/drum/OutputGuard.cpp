// The output guard's prepare, block start and crossfade.
#include "processor/drum/OutputGuard.h"

#include "core/memory/PopulatePages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvek::drums
{
// Keeps a copy of each channel's block, delayed by the set latency, and fades the output towards
// it while flags are raised. beginBlock must run before crossfade: it fills the held copy and
// picks the target, then crossfade moves the gain, where 0 is the plain output and 1 the held
// copy. The gain carries over between blocks, so one fade may span several. Lines and held blocks
// are sized only in prepareGuard; the later calls work within those sizes.
void prepareGuard (OutputGuard& guard, int curve, int channels, int maximumBlockSize, int maximumDelay,
                   double sampleRate, double fadeMs)
{
    guard.channels.assign ((std::size_t)std::max (channels, 0), GuardChannel{});
    // At least one sample, so the fade step stays finite: 10 ms at 48000 Hz gives 480.
    const auto ramp = std::max ((std::int32_t)std::lround (fadeMs * 0.001 * sampleRate), (std::int32_t)1);
    for (auto& channel : guard.channels)
    {
        channel.line = decltype (channel.line) ((std::size_t)std::max (maximumDelay, 1)); // fresh zeros
        channel.held.assign ((std::size_t)std::max (maximumBlockSize, 1), 0.0f);
        channel.heldSilent = true;
        channel.delay = channel.linePos = 0;
        channel.gain = channel.target;
        // Unprimed channels take their first target at once in beginBlock instead of fading to it.
        channel.primed = channel.active = false;
        channel.curve = curve;
        channel.rampSamples = ramp;
    }
    guard.delay = guard.heldSamples = guard.skipSamples = guard.channelsAtRest = 0;
    guard.wasHeld = guard.holding = false;
}

// Sets the starting side without a fade. As the channels then count as primed, a first block that
// wants the other side fades to it.
void primeGuard (OutputGuard& guard, bool held) noexcept
{
    for (auto& channel : guard.channels)
    {
        channel.target = channel.gain = held ? 1.0f : 0.0f;
        channel.primed = true;
    }
    guard.channelsAtRest = 0;
    guard.wasHeld = false;
    guard.heldSamples = guard.skipSamples = 0;
}

void presentGuardLines (OutputGuard& guard, int latency) noexcept
{
    for (auto& channel : guard.channels)
    {
        const auto used = (std::size_t)std::clamp (latency, 0, (int)channel.line.size());
        makePagesPresent (channel.line.data(), used * sizeof (float));
    }
}

void setGuardDelay (OutputGuard& guard, int latency) noexcept
{
    for (auto& channel : guard.channels)
    {
        // A latency beyond the line prepared is cut to its length, since nothing is allocated
        // here.
        channel.delay = std::min (std::max (latency, 0), (int)channel.line.size());
        channel.linePos = 0;
        std::fill_n (channel.line.begin(), channel.delay, 0.0f);
    }
    guard.delay = guard.channels.empty() ? 0 : guard.channels.front().delay;
    guard.channelsAtRest = 0;
}

std::uint16_t beginBlock (OutputGuard& guard, const float* const* outputs, int channelCount, int numSamples,
                          bool late, bool outputsSilent) noexcept
{
    bool reset = false;
    if (late)
    {
        // Setting the same delay again zeroes the lines, so samples from before the gap are not
        // heard after it.
        setGuardDelay (guard, guard.delay);
        reset = true;
    }
    // wasHeld is set only once a hold has outlasted its fade; a shorter one fades straight back,
    // with no reset and no skip.
    if (guard.flags == 0 && guard.wasHeld)
    {
        guard.skipSamples = guard.delay;
        guard.wasHeld = false;
        reset = true;
    }
    // The count before this block decides, so a block partly covered stays muted whole. With a
    // delay of 1000 and blocks of 512, skip is 1000, then 488, then 0: two more muted blocks.
    const int skip = guard.skipSamples;
    guard.skipSamples = std::max (skip - numSamples, 0);

    const int count = std::min (channelCount, (int)guard.channels.size());
    const bool muted = guard.flags != 0 || skip > 0;
    // Channels at rest have nothing to capture or fade while the outputs are silent, so the whole
    // loop is left out.
    const bool restingPass = !muted && outputsSilent && count > 0 && guard.channelsAtRest >= count;
    guard.passesSkipped += restingPass ? 1 : 0;
    for (int c = 0; c < count && !restingPass; ++c)
    {
        auto& channel = guard.channels[(std::size_t)c];
        channel.target = muted ? 1.0f : 0.0f;
        if (!channel.primed)
        {
            channel.gain = channel.target;
            channel.primed = true;
        }
        channel.active = channel.gain != 0.0f || muted;
        if (numSamples <= 0)
            continue;
        // The held block never holds more than one maximum-size block.
        const int n = std::min (numSamples, (int)channel.held.size());
        const float* out = outputs[c];
        // The line runs on silent blocks too, as it may still contain earlier sound. Reading
        // before writing at the same place delays by exactly `delay` samples.
        if (channel.delay > 0)
        {
            int pos = channel.linePos;
            for (int j = 0; j < n; ++j)
            {
                channel.held[(std::size_t)j] = channel.line[(std::size_t)pos];
                channel.line[(std::size_t)pos] = out[j];
                if (++pos >= channel.delay)
                    pos = 0;
            }
            channel.linePos = pos;
            channel.heldSilent = false;
        }
        else if (!outputsSilent)
        {
            std::memcpy (channel.held.data(), out, (std::size_t)n * sizeof (float));
            channel.heldSilent = false;
        }
        else if (!channel.heldSilent)
        {
            // Silence held once stays held without copying a block of zeros each time.
            std::fill (channel.held.begin(), channel.held.end(), 0.0f);
            channel.heldSilent = true;
        }
    }
    if (!restingPass)
    {
        const auto atRest = [] (const GuardChannel& channel)
        {
            return channel.primed && !channel.active && channel.target == 0.0f && channel.gain == 0.0f &&
                   channel.delay == 0 && channel.heldSilent;
        };
        guard.channelsAtRest = 0;
        // Counts from the first channel and stops at the first one not at rest.
        while (guard.channelsAtRest < count && atRest (guard.channels[(std::size_t)guard.channelsAtRest]))
            ++guard.channelsAtRest;
    }

    bool holding = false;
    if (guard.flags != 0)
    {
        guard.heldSamples = (std::int32_t)std::min ((std::int64_t)guard.heldSamples + numSamples,
                                                    (std::int64_t)OutputGuard::heldSamplesLimit);
        const int ramp = guard.channels.empty() ? 0 : guard.channels.front().rampSamples;
        // True once the blocks before this one exceed the ramp: with a ramp of 480 and blocks of
        // 256, the third block gives 768 > 736.
        holding = (std::int64_t)guard.heldSamples > (std::int64_t)ramp + numSamples;
    }
    else
    {
        guard.heldSamples = 0;
    }
    guard.holding = holding;
    guard.wasHeld = guard.wasHeld || holding;
    // Bit 0 tells of a reset in this block; 0x100 is set whenever the guard is not holding.
    return (std::uint16_t) ((reset ? 1 : 0) | (holding ? 0 : 0x100));
}

void crossfade (GuardChannel& channel, float* output, int numSamples) noexcept
{
    if (!channel.active)
        return;
    const float step = 1.0f / (float)std::max (channel.rampSamples, 1);
    const int n = std::min (numSamples, (int)channel.held.size());
    float gain = channel.gain;
    constexpr float pi = 3.14159265358979f;
    for (int j = 0; j < numSamples; ++j)
    {
        gain = gain < channel.target ? std::min (gain + step, channel.target)
                                     : std::max (gain - step, channel.target);
        const float c = std::clamp (gain, 0.0f, 1.0f);
        // Samples past the held block fade towards silence.
        const float held = j < n ? channel.held[(std::size_t)j] : 0.0f;
        if (channel.curve == OutputGuard::raisedCosine)
        {
            // The two weights sum to 1 here; in the other curve their squares do, so halfway gives
            // 0.5 each against about 0.707 each.
            const float d = 0.5f - 0.5f * std::cos (pi * c);
            output[j] = (1.0f - d) * output[j] + d * held;
        }
        else
        {
            output[j] = std::cos (c * pi * 0.5f) * output[j] + std::sin (c * pi * 0.5f) * held;
        }
    }
    channel.gain = gain;
}
} // namespace halvek::drums
