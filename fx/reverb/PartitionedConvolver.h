// Zero-latency convolution of one mono input with one or more impulse responses: a direct head
// of 64 taps and up to five uniformly partitioned overlap-save stages whose partitions grow with
// the distance from the start of the response. init() runs on the message thread; process() and
// reset() run on the audio thread and allocate nothing.
#pragma once

#include "core/dsp/RealFft.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace halvek::fx
{
class PartitionedConvolver
{
public:
    static constexpr int headLength = 64;
    static constexpr int maxStages = 5;

    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    // Message thread; allocates. `responses` holds `channelCount` pointers to `lengths[c]`
    // samples; a null pointer or a negative length counts as an empty response. `stagger` (0 … 1)
    // moves each stage's block boundaries so that convolvers built with different staggers
    // complete their large blocks at different times.
    void init (const float* const* responses, const int* lengths, int channelCount, float stagger);

    // A blend's responses in the frequency domain, immutable once made: convolvers that play the
    // same responses (one reverb on several returns) hold them once.
    struct BlendResponses;

    // Message thread; allocates. `responses` as for init().
    static std::shared_ptr<const BlendResponses> transformBlend (const float* const* responses,
                                                                 const int* lengths, int count);

    // Message thread; allocates. A convolver of one output that plays a weighted sum of `count`
    // responses: the input's history is shared by all of them, so a weight can move at any time
    // and the output follows at once, with no response starting from silence. All weights start
    // at 0 (silence) until setWeights().
    void initBlend (const float* const* responses, const int* lengths, int count, float stagger);
    // The same from responses already transformed; the convolver keeps them while it plays them.
    void initBlend (std::shared_ptr<const BlendResponses> responses, float stagger);

    // Audio thread, blend convolvers only: `weights` holds blendCount() values; the output from
    // here on is Σ weights[c] · (input ∗ response c). Parts of the responses already under way
    // finish with the weights they started with, so the change spreads over the response's
    // length without a step. The cost is one pass over the spectra per non-zero weight.
    void setWeights (const float* weights) noexcept;
    int blendCount() const noexcept { return blendResponses; }
    // Whether both are blends of the very same transformed responses.
    bool sharesBlendWith (const PartitionedConvolver& other) const noexcept
    {
        return blendSource != nullptr && blendSource == other.blendSource;
    }

    // Audio thread: convolves n input samples and writes (does not add) n samples into each of
    // channels() outputs. The input may be one of the outputs.
    void process (const float* input, float* const* outputs, int n) noexcept;

    // Audio thread: forgets the signal; the responses stay.
    void reset() noexcept;

    int channels() const noexcept { return channelCount; }
    int stageCount() const noexcept { return (int)stages.size(); }
    int ringSize() const noexcept { return ringLength; }
    // Samples of the longest response: how long the output goes on after the input stops.
    int responseLength() const noexcept { return longestResponse; }

private:
    struct Stage;

    // What init and initBlend share: the buffers of `outputs` outputs and `stageCount` stages, each
    // stage made by makeStage (stage, its layout, its index).
    template <typename MakeStage>
    void build (int outputs, int stageCount, int longest, MakeStage&& makeStage);

    void runHead (int chunk) noexcept;

    std::vector<float> headTaps;                       // channels × 64
    std::vector<float> inputLine;                      // last 64 inputs, then the current chunk
    std::vector<float> outputRing;                     // channels × ringLength: stage results ahead of time
    std::vector<float> directOut;                      // channels × 64
    std::shared_ptr<const BlendResponses> blendSource; // null unless built by initBlend
    int blendResponses = 0;                            // 0 unless built by initBlend
    std::vector<std::unique_ptr<Stage>> stages;
    int channelCount = 1;
    int ringLength = 2;
    int ringMask = 1;
    int longestResponse = 0;
    std::int64_t position = 0;
};
} // namespace halvek::fx
