// The drum processor's output guard: fades the host outputs to a held (silent) block while the
// host bypasses the processor, keeps them silent for the reported latency after the bypass ends
// and fades them back in.
#pragma once

#include "core/memory/ZeroPages.h"

#include <cstdint>
#include <vector>

namespace halvek::drums
{
struct GuardChannel
{
    // Delay line, one second; only its first `delay` samples are ever written, and only their pages
    // are made present.
    std::vector<float, ZeroPageAllocator<float>> line;
    std::vector<float> held; // the held block, one maximum-size block
    bool heldSilent = true;  // every sample of `held` is zero
    std::int32_t delay = 0;
    std::int32_t linePos = 0;
    std::int32_t rampSamples = 256; // fade length; set by the prepare
    float target = 0.0f;            // 1 while the output is to be replaced by the held block
    float gain = 0.0f;              // current weight of the held block
    bool primed = false;
    bool active = false;
    std::int32_t curve = 1; // 1 = raised cosine, else equal-power sine/cosine
};

struct OutputGuard
{
    static constexpr std::int32_t raisedCosine = 1;
    static constexpr std::int32_t heldSamplesLimit = 16777216;
    static constexpr std::uint32_t hostBypassBit = 1u;
    static constexpr std::uint32_t softBypassBit = 4u;

    std::vector<GuardChannel> channels;
    std::uint32_t flags = 0; // any set bit asks for the hold
    std::int32_t delay = 0;
    std::int32_t heldSamples = 0;
    std::int32_t skipSamples = 0;
    bool wasHeld = false;
    bool holding = false;
    // The leading channels that the last pass left at rest (no delay, a silent held block, no fade,
    // nothing held): while nothing mutes and the outputs are silent, a pass over them changes
    // nothing. Anything else that changes a channel sets it to 0.
    std::int32_t channelsAtRest = 0;
    std::uint64_t passesSkipped = 0; // resting passes skipped (read by tests)
};

// Resets and sizes the guard; `flags` keeps its value. Off the audio thread.
void prepareGuard (OutputGuard& guard, int curve, int channels, int maximumBlockSize, int maximumDelay,
                   double sampleRate, double fadeMs);

// Starts every channel settled, without a fade: fully replaced by its (silent) held block when
// `held`, else passing the output; no hold under way. Off the audio thread, after the prepare.
void primeGuard (OutputGuard& guard, bool held) noexcept;

// Makes present the pages under the first min(latency, line size) samples of every line, the part a
// delay of `latency` writes: live, the audio thread must not fault them in. Off the audio thread,
// before the audio thread is given the latency.
void presentGuardLines (OutputGuard& guard, int latency) noexcept;

// Gives every line the delay min(max(latency, 0), line size), restarts it and clears its first
// `delay` samples.
void setGuardDelay (OutputGuard& guard, int latency) noexcept;

// Audio thread, before the render: passes the outputs into the held blocks and decides whether
// this block is held. Low byte: the lines were reset; bit 8: not holding. `outputsSilent` says that
// every output is zeros (a cleared buffer): a held block already silent is then left as it is.
std::uint16_t beginBlock (OutputGuard& guard, const float* const* outputs, int channelCount, int numSamples,
                          bool late, bool outputsSilent = false) noexcept;

// Audio thread, after the render: crossfades one channel's output toward its held block.
void crossfade (GuardChannel& channel, float* output, int numSamples) noexcept;
} // namespace halvek::drums
