// Partitioned convolution: head taps computed directly per chunk, stages of 64, 256, 1024, 4096
// and 16384-sample partitions in the frequency domain. A stage's results are written into the
// output ring ahead of the time they are heard, so nothing adds latency; stages past the first
// spread their multiply-accumulate over half a block period after their block completes.
#include "fx/reverb/PartitionedConvolver.h"

#include "core/dsp/FloatLanes.h"

#include <algorithm>
#include <cstring>

namespace halvek::fx
{
namespace
{
// Splits each response by time: runHead() computes the first 64 taps directly, and each Stage
// covers a later segment with FFT blocks. process() cuts the input into chunks that never cross a
// stage's block boundary, runs the head, advances the position and then feeds the chunk to every
// stage. They meet in outputRing: stages add results at absolute positions still to come, and
// runHead() reads each slot once and clears it. A blend differs in where its taps and spectra come
// from: setWeights() replaces them with a weighted sum while the input history stays.
struct StageLayout
{
    int partitionSize;
    int irStart;
    int irEnd;
    // irStart + partitionSize: a result begins irStart samples after its input block began and is
    // partitionSize long, so the 256 stage reaches 512 + 256 = 768.
    int ringSpan;
};

// Each segment starts where the one before it ends, the first at headLength, so each tap is played
// once. irStart is never below partitionSize; a smaller one would put results at positions that
// have already been output.
constexpr StageLayout layouts[PartitionedConvolver::maxStages] = {
    {64, 64, 512, 128},         {256, 512, 2048, 768},          {1024, 2048, 8192, 3072},
    {4096, 8192, 32768, 12288}, {16384, 32768, 1 << 30, 49152},
};
} // namespace

// One uniform-partition overlap-save convolver for one segment of the responses.
struct PartitionedConvolver::Stage
{
    int partitionSize = 0; // B
    int irStart = 0;
    int fftSize = 0; // N = 2B
    int channels = 1;
    bool deferred = false; // irStart ≥ N: the multiply-accumulate may wait for later chunks
    int fill = 0;
    int initialFill = 0;
    const RealFft* fft = nullptr;
    int stride = 0; // floats per stored spectrum
    int partitions = 1;
    int fdlIndex = 0;
    // Next partition to multiply for the last completed block, or -1 once that block's result is
    // in the ring.
    int pendingPartition = -1;
    int samplesSinceBlock = 0;
    // Absolute position of the completed block's first sample; negative for the first block of a
    // staggered stage, which counts silence before position 0.
    std::int64_t blockStart = 0;
    AlignedFloats irSpectra; // channels × partitions spectra, channel-major
    const AlignedFloats* blendSpectra =
        nullptr;                // a blend's responses × partitions spectra; irSpectra their sum
    AlignedFloats fdl;          // partitions input spectra; the newest at fdlIndex
    AlignedFloats accumulators; // channels spectra
    AlignedFloats inputWindow;  // previous block, then the current one
    AlignedFloats timeOut;

    float* spectrum (AlignedFloats& buffer, int index) noexcept
    {
        return buffer.data() + (std::size_t)index * stride;
    }

    // Takes the layout's sizes and makes the stage's working buffers for `channelCount` outputs of
    // `partitionCount` partitions each; build() and buildBlend() make the spectra it plays.
    void setUp (const StageLayout& layout, int channelCount, int partitionCount, float stagger)
    {
        partitionSize = layout.partitionSize;
        irStart = layout.irStart;
        fftSize = 2 * partitionSize;
        channels = channelCount;
        // Only the 64 stage fails this test (64 < 128): its result is due at the very next sample
        // after the block. The 256 stage (512 ≥ 512) has another 256 samples before its result is
        // heard.
        deferred = irStart >= fftSize;
        // Even a stagger of 1 gives partitionSize - 1, so a block always wants at least one more
        // sample and process() can always move on.
        initialFill = fill = (int)((float)(partitionSize - 1) * stagger);
        fft = &RealFft::forSize (fftSize);
        stride = fft->alignedStride();
        partitions = partitionCount;

        fdl = AlignedFloats ((std::size_t)partitions * stride);
        accumulators = AlignedFloats ((std::size_t)channels * stride);
        inputWindow = AlignedFloats ((std::size_t)fftSize);
        timeOut = AlignedFloats ((std::size_t)fftSize);
        fdlIndex = 0;
        pendingPartition = -1;
        samplesSinceBlock = 0;
        blockStart = 0;
    }

    void build (const StageLayout& layout, const float* const* responses, const int* lengths,
                int channelCount, float stagger)
    {
        setUp (layout, channelCount, partitionsOf (layout, lengths, channelCount), stagger);
        transform (layout, partitions, responses, lengths, channelCount, irSpectra);
    }

    // A blend stage: one output, its responses' spectra held by the convolver; irSpectra holds
    // their weighted sum, silent until the first weights.
    void buildBlend (const StageLayout& layout, int partitionCount, const AlignedFloats& spectra,
                     float stagger)
    {
        setUp (layout, 1, partitionCount, stagger);
        irSpectra = AlignedFloats ((std::size_t)partitions * stride);
        blendSpectra = &spectra;
    }

    // Rounds the longest response's share of the segment up to whole partitions. A 1000-tap
    // response in the 256 stage gives (1000 - 512 + 255) / 256 = 2, the second holding 232 taps
    // and then zeros. The minimum of 1 keeps the modulo by `partitions` valid.
    static int partitionsOf (const StageLayout& layout, const int* lengths, int count)
    {
        int longest = 0;
        for (int c = 0; c < count; ++c)
            longest = std::max (longest, std::min (lengths[c], layout.irEnd));
        return std::max (1, (longest - layout.irStart + layout.partitionSize - 1) / layout.partitionSize);
    }

    // The stage's segment of each response as `partitionCount` spectra, response-major, into `into`.
    static void transform (const StageLayout& layout, int partitionCount, const float* const* responses,
                           const int* lengths, int count, AlignedFloats& into)
    {
        const int size = 2 * layout.partitionSize;
        const RealFft& transformer = RealFft::forSize (size);
        const auto spectrumFloats = (std::size_t)transformer.alignedStride();
        into = AlignedFloats ((std::size_t)count * partitionCount * spectrumFloats);
        AlignedFloats padded ((std::size_t)size);
        for (int c = 0; c < count; ++c)
            for (int j = 0; j < partitionCount; ++j)
            {
                // Only the first half gets taps. The zeros in the second half keep the last
                // partitionSize samples of the circular convolution free of wrap-around, and those
                // are the ones finish() reads.
                padded.clear();
                const int from = layout.irStart + j * layout.partitionSize;
                const int to = std::min ({from + layout.partitionSize, lengths[c], layout.irEnd});
                // For a response that ends before this partition, `to` is not above `from`, and
                // the spectrum is that of silence.
                if (to > from)
                    std::copy (responses[c] + from, responses[c] + to, padded.data());
                transformer.forward (padded.data(),
                                     into.data() + ((std::size_t)c * partitionCount + j) * spectrumFloats);
            }
    }

    // The first non-zero weight overwrites the old sum and later ones add to it: with weights 0,
    // 0.5, 0.25, response 1 replaces and response 2 adds. This saves a clearing pass.
    void blend (const float* weights, int count) noexcept
    {
        const std::size_t size = (std::size_t)partitions * stride;
        float* out = irSpectra.data();
        bool first = true;
        for (int c = 0; c < count; ++c)
        {
            const float w = weights[c];
            if (w == 0.0f)
                continue;
            const float* in = blendSpectra->data() + (std::size_t)c * size;
            // Four values at a time (the size is a whole number of aligned strides).
            if (first)
                for (std::size_t i = 0; i < size; i += 4)
                    storeLanes (out + i, w * loadLanes (in + i));
            else
                for (std::size_t i = 0; i < size; i += 4)
                    storeLanes (out + i, loadLanes (out + i) + w * loadLanes (in + i));
            first = false;
        }
        // With every weight zero nothing was overwritten, and the old sum would go on sounding.
        if (first)
            std::fill (out, out + size, 0.0f);
    }

    // Goes back to initialFill, not 0, so the stagger between convolvers survives a reset. timeOut
    // is left alone because finish() refills it before reading it.
    void reset() noexcept
    {
        fdl.clear();
        inputWindow.clear();
        accumulators.clear();
        fill = initialFill;
        fdlIndex = 0;
        pendingPartition = -1;
        samplesSinceBlock = 0;
        blockStart = 0;
    }

    // Multiplies partition i by the input block that is i blocks older than the newest. With three
    // partitions and fdlIndex 2, partitions 0, 1 and 2 read slots 2, 0 and 1. The 1/N scaling is
    // done here, so finish() adds the inverse transform as it comes.
    void accumulate (int i) noexcept
    {
        const int bins = fftSize / 2 + 1;
        const float scale = 1.0f / (float)fftSize;
        const float* input = spectrum (fdl, (i + fdlIndex) % partitions);
        for (int c = 0; c < channels; ++c)
            RealFft::multiplyAccumulate (input, spectrum (irSpectra, c * partitions + i),
                                         spectrum (accumulators, c), bins, scale);
    }

    // Overlap-save: the first half of the inverse transform holds wrap-around and is dropped. The
    // second half goes irStart after the block's start, so the 64 stage's block at 0 … 63 lands at
    // 64 … 127.
    void finish (float* ring, int ringLength, int ringMask) noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            fft->inverse (spectrum (accumulators, c), timeOut.data());
            float* out = ring + (std::size_t)c * ringLength;
            const std::int64_t first = blockStart + irStart;
            // Adds rather than writes, because results of several stages fall on the same slots.
            for (int j = 0; j < partitionSize; ++j)
                out[(first + j) & ringMask] += timeOut.data()[partitionSize + j];
        }
        pendingPartition = -1;
    }

    // Partition p falls due half × p / partitions samples after the block. With 256-sample blocks,
    // 6 partitions and 64-sample chunks, partitions 0 to 3 run at 64 samples (64 × 6 ≥ 128 × 3), 4
    // and 5 at 128, and finish() follows at once. It has to be done before the next block
    // completes, since that clears the accumulators.
    void continueDeferred (float* ring, int ringLength, int ringMask) noexcept
    {
        const int half = partitionSize / 2;
        while (pendingPartition < partitions &&
               (std::int64_t)samplesSinceBlock * partitions >= (std::int64_t)half * pendingPartition)
            accumulate (pendingPartition++);
        if (pendingPartition >= partitions && samplesSinceBlock >= half)
            finish (ring, ringLength, ringMask);
    }

    // Takes k samples, at most partitionSize - fill of them. Pending work is advanced first,
    // because completing a block restarts it from partition 0.
    void feed (const float* chunk, int k, std::int64_t newPosition, float* ring, int ringLength,
               int ringMask) noexcept
    {
        if (pendingPartition >= 0)
        {
            samplesSinceBlock += k;
            continueDeferred (ring, ringLength, ringMask);
        }
        std::copy (chunk, chunk + k, inputWindow.data() + partitionSize + fill);
        fill += k;
        if (fill < partitionSize)
            return;

        fill = 0;
        // Stepping backwards turns the oldest slot into the newest, so no stored spectrum has to
        // move.
        fdlIndex = (fdlIndex + partitions - 1) % partitions;
        fft->forward (inputWindow.data(), spectrum (fdl, fdlIndex));
        // The block just completed becomes the previous block of the next window.
        std::copy (inputWindow.data() + partitionSize, inputWindow.data() + fftSize, inputWindow.data());
        std::fill (accumulators.data(), accumulators.data() + accumulators.size(), 0.0f);
        pendingPartition = 0;
        samplesSinceBlock = 0;
        blockStart = newPosition - partitionSize;
        if (deferred)
            return;
        for (int i = 0; i < partitions; ++i)
            accumulate (i);
        finish (ring, ringLength, ringMask);
    }
};

// Responses turns the zero count into one empty response, so a default convolver has one output,
// no stages, and plays silence.
PartitionedConvolver::PartitionedConvolver()
{
    const int none = 0;
    init (nullptr, &none, 0, 0.0f);
}

PartitionedConvolver::~PartitionedConvolver() = default;

struct PartitionedConvolver::BlendResponses
{
    int count = 1;
    int longest = 0;
    std::vector<float> head;            // count × headLength taps
    std::vector<int> partitions;        // per stage
    std::vector<AlignedFloats> spectra; // per stage: count × partitions spectra, response-major
};

namespace
{
// The responses with null pointers and negative lengths made empty, at least one of them.
struct Responses
{
    // Must stay declared before `length`, which the constructor sizes from data.size(). The
    // pointers are borrowed, so the caller's samples must outlive this object.
    std::vector<const float*> data;
    std::vector<int> length;
    int longest = 0;

    Responses (const float* const* responses, const int* lengths, int count)
        : data ((std::size_t)std::max (1, count), nullptr), length (data.size(), 0)
    {
        for (int c = 0; c < count; ++c)
        {
            if (responses == nullptr || responses[c] == nullptr || lengths == nullptr || lengths[c] <= 0)
                continue;
            data[(std::size_t)c] = responses[c];
            length[(std::size_t)c] = lengths[c];
            longest = std::max (longest, lengths[c]);
        }
    }

    int count() const { return (int)data.size(); }

    // A response shorter than 64 taps keeps zeros at its end, so runHead() can run the full length
    // for every channel.
    std::vector<float> head() const
    {
        constexpr int taps = PartitionedConvolver::headLength;
        std::vector<float> head (data.size() * taps, 0.0f);
        for (std::size_t c = 0; c < data.size(); ++c)
            for (int j = 0; j < std::min (taps, length[c]); ++j)
                head[c * taps + (std::size_t)j] = data[c][j];
        return head;
    }
};

// A NaN fails the last comparison and becomes 0, so setUp() has a number to turn into a fill.
float clampedStagger (float stagger)
{
    stagger = std::clamp (stagger, 0.0f, 1.0f);
    return stagger >= 0.0f ? stagger : 0.0f; // NaN
}

// A stage is made only when the longest response goes past its start: 64 taps need none, 65 need
// one, 2048 two and 2049 three.
int stagesFor (int longest)
{
    int count = 0;
    while (count < PartitionedConvolver::maxStages && longest > layouts[count].irStart)
        ++count;
    return count;
}

// The smallest power of two above the last stage's span, which is the largest: 768 gives 1024 and
// 49152 gives 65536. Wrapping with ringMask works only for a power of two.
int ringLengthFor (int stageCount)
{
    const int span = stageCount > 0 ? layouts[stageCount - 1].ringSpan : 1;
    int length = 2;
    while (length <= span)
        length *= 2;
    return length;
}
} // namespace

// The caller sets headTaps itself. makeStage is called only in here and not kept, so it may
// capture the caller's locals by reference.
template <typename MakeStage>
void PartitionedConvolver::build (int outputs, int stageCount, int longest, MakeStage&& makeStage)
{
    channelCount = outputs;
    inputLine.assign (2 * headLength, 0.0f);
    directOut.assign ((std::size_t)outputs * headLength, 0.0f);

    stages.clear();
    for (int s = 0; s < stageCount; ++s)
    {
        auto stage = std::make_unique<Stage>();
        makeStage (*stage, layouts[s], s);
        stages.push_back (std::move (stage));
    }
    ringLength = ringLengthFor (stageCount);
    ringMask = ringLength - 1;
    // A new ring: one left from an earlier build of more outputs would keep their capacity.
    outputRing = std::vector<float> ((std::size_t)outputs * ringLength, 0.0f);
    position = 0;
    longestResponse = longest;
}

void PartitionedConvolver::init (const float* const* responses, const int* lengths, int count, float stagger)
{
    const Responses given (responses, lengths, count);
    // Drops a former blend; with a count of 0, setWeights() does nothing.
    blendResponses = 0;
    blendSource.reset();
    stagger = clampedStagger (stagger);
    headTaps = given.head();
    build (given.count(), stagesFor (given.longest), given.longest,
           [&] (Stage& stage, const StageLayout& layout, int)
           { stage.build (layout, given.data.data(), given.length.data(), given.count(), stagger); });
}

// Within a stage every response gets the partition count of the longest one, so their spectra have
// the same layout and blend() can add them value by value.
std::shared_ptr<const PartitionedConvolver::BlendResponses>
PartitionedConvolver::transformBlend (const float* const* responses, const int* lengths, int count)
{
    const Responses given (responses, lengths, count);
    auto made = std::make_shared<BlendResponses>();
    made->count = given.count();
    made->longest = given.longest;
    made->head = given.head();
    const int stageCount = stagesFor (given.longest);
    made->partitions.resize ((std::size_t)stageCount);
    made->spectra.resize ((std::size_t)stageCount);
    for (int s = 0; s < stageCount; ++s)
    {
        const int partitions = Stage::partitionsOf (layouts[s], given.length.data(), made->count);
        made->partitions[(std::size_t)s] = partitions;
        Stage::transform (layouts[s], partitions, given.data.data(), given.length.data(), made->count,
                          made->spectra[(std::size_t)s]);
    }
    return made;
}

void PartitionedConvolver::initBlend (const float* const* responses, const int* lengths, int count,
                                      float stagger)
{
    initBlend (transformBlend (responses, lengths, count), stagger);
}

// `responses` must not be null. It is stored before the stages are made because each stage keeps a
// bare pointer into its spectra, which lives only as long as blendSource holds them.
void PartitionedConvolver::initBlend (std::shared_ptr<const BlendResponses> responses, float stagger)
{
    blendSource = std::move (responses);
    const BlendResponses& source = *blendSource;
    blendResponses = source.count;
    stagger = clampedStagger (stagger);
    headTaps.assign (headLength, 0.0f);
    build (1, (int)source.spectra.size(), source.longest,
           [&] (Stage& stage, const StageLayout& layout, int s) {
               stage.buildBlend (layout, source.partitions[(std::size_t)s], source.spectra[(std::size_t)s],
                                 stagger);
           });
}

// Mixes the head's taps and each stage's spectra with the same weights; as the transform is
// linear, the summed spectra are those of the summed responses.
void PartitionedConvolver::setWeights (const float* weights) noexcept
{
    if (blendResponses == 0)
        return;
    bool first = true;
    for (int c = 0; c < blendResponses; ++c)
    {
        const float w = weights[c];
        if (w == 0.0f)
            continue;
        const float* taps = blendSource->head.data() + (std::size_t)c * headLength;
        for (int j = 0; j < headLength; ++j)
            headTaps[(std::size_t)j] = (first ? 0.0f : headTaps[(std::size_t)j]) + w * taps[j];
        first = false;
    }
    if (first)
        std::fill (headTaps.begin(), headTaps.end(), 0.0f);
    for (auto& stage : stages)
        stage->blend (weights, blendResponses);
}

// Position, ring and stage state must go back together, because the stages address the ring by
// absolute position.
void PartitionedConvolver::reset() noexcept
{
    std::fill (inputLine.begin(), inputLine.end(), 0.0f);
    std::fill (outputRing.begin(), outputRing.end(), 0.0f);
    position = 0;
    for (auto& stage : stages)
        stage->reset();
}

// `line` points at the chunk's first sample, so an output reaches at most 63 samples back, into
// the past kept in front of it.
void PartitionedConvolver::runHead (int chunk) noexcept
{
    const float* line = inputLine.data() + headLength;
    for (int c = 0; c < channelCount; ++c)
    {
        float* ring = outputRing.data() + (std::size_t)c * ringLength;
        const float* taps = headTaps.data() + (std::size_t)c * headLength;
        float* out = directOut.data() + (std::size_t)c * headLength;
        // Four outputs at a time, each lane summing its taps in the order of one output alone.
        int i = 0;
        for (; i + 4 <= chunk; i += 4)
        {
            FloatLanes direct{};
            for (int j = 0; j < headLength; ++j)
                direct += taps[j] * loadLanes (line + i - j);
            for (int lane = 0; lane < 4; ++lane)
            {
                // Emptied once read, because stages add to this slot again a lap later and a
                // leftover would be heard twice.
                float& slot = ring[(position + i + lane) & ringMask];
                out[i + lane] = slot + direct[lane];
                slot = 0.0f;
            }
        }
        for (; i < chunk; ++i)
        {
            float& slot = ring[(position + i) & ringMask];
            float sum = slot;
            slot = 0.0f;
            const float* x = line + i;
            float direct = 0.0f;
            for (int j = 0; j < headLength; ++j)
                direct += taps[j] * x[-j];
            out[i] = sum + direct;
        }
    }
}

void PartitionedConvolver::process (const float* input, float* const* outputs, int n) noexcept
{
    int offset = 0;
    while (offset < n)
    {
        // The chunk stops at the nearest block boundary, so each stage's fill reaches
        // partitionSize exactly and never passes it.
        int chunk = std::min (headLength, n - offset);
        for (const auto& stage : stages)
            chunk = std::min (chunk, stage->partitionSize - stage->fill);

        std::copy (input + offset, input + offset + chunk, inputLine.data() + headLength);
        runHead (chunk);
        // Slides the past along: after a chunk of 10, entries 10 … 73 move to 0 … 63, the last ten
        // being the new samples.
        std::copy (inputLine.data() + chunk, inputLine.data() + chunk + headLength, inputLine.data());
        // Advanced before the stages run: a 64-sample block ending here writes its result from
        // this position on, into slots runHead() has not yet read.
        position += chunk;
        for (auto& stage : stages)
            stage->feed (input + offset, chunk, position, outputRing.data(), ringLength, ringMask);
        // Copied out last, after head and stages have read this chunk, which is what lets the
        // input be one of the outputs.
        for (int c = 0; c < channelCount; ++c)
            std::copy (directOut.data() + (std::size_t)c * headLength,
                       directOut.data() + (std::size_t)c * headLength + chunk, outputs[c] + offset);
        offset += chunk;
    }
}
} // namespace halvek::fx
