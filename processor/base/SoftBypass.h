// An optional soft-bypass stage for the processor base: ramps the output between the processed
// signal and a dry path (silence, or the input delayed to match the processor's latency) as an
// engage word asks. The drum instrument attaches none; the stage is there for processors that do.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace halvek
{
class SoftBypass
{
public:
    static constexpr std::int32_t latencyMatchedDry = 1;

    // Off the audio thread, while no callback runs: sizes the dry scratch and the delay rings.
    void prepare (int blockSize, int channels, int rampMs, int latencySamples, double sampleRate);

    // Wet (true) while the engage word is negative and holds every bit of the mask.
    bool targetIsWet() const noexcept;

    // Audio thread, before the render: keeps the block's input as the dry signal.
    void captureBypassInput (const juce::AudioBuffer<float>& buffer, int inputChannels) noexcept;
    // Audio thread, after the render: ramps between the rendered output and the dry signal.
    void applyBypassRamp (juce::AudioBuffer<float>& buffer) noexcept;

    // Set by the owner: the engage word (top bit: engaged) and the bits that must be set with it.
    const std::atomic<std::int64_t>* engage = nullptr;
    std::uint32_t mask = 0;
    std::int32_t mode = 0; // 1: the dry path is the latency-matched input; otherwise silence
    // How many channels take the delayed dry path; the others take the input as it comes.
    std::atomic<std::int32_t> delayedChannels { 0 };

    float gain = 1.0f; // weight of the processed signal, 0..1
    float step = 1.0f; // gain change per sample
    std::int32_t latency = 0;
    std::atomic<std::int32_t> ringWritePos { 0 };

private:
    static int paddedLength (int frames);
    float* scratchChannel (int c) noexcept { return scratch.data() + (size_t) c * (size_t) scratchStride; }
    float* ringChannel (int c) noexcept { return rings.data() + (size_t) c * (size_t) ringStride; }

    // Channel blocks are padded to whole 16-byte groups of four floats.
    std::vector<float> scratch;
    int scratchChannels = 0, scratchLength = 0, scratchStride = 0;
    bool scratchClear = true;

    std::vector<float> rings;
    int ringChannels = 0, ringLength = 0, ringStride = 0;
};
} // namespace halvek
