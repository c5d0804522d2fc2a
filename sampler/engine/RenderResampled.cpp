// The resampling read: a straight copy at speed 1 on whole frames, otherwise windowed-sinc
// interpolation with linearly interpolated phase rows over input rows gathered once per call.
#include "sampler/engine/SampleCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace halvek::sampler
{
namespace
{
int headFramesOf (const SampleData& sample)
{
    return sample.channels.empty() ? 0 : sample.channels.front().frames;
}

// Frames [from, from + n) of one channel, head first, then the stream or silence.
void gather (const SampleCursor& cursor, int channel, std::int64_t from, int n, float* destination) noexcept
{
    const auto& sample = *cursor.sample;
    const int head = headFramesOf (sample);
    const int fromHead = (int) std::clamp<std::int64_t> (head - from, 0, n);
    if (fromHead > 0)
        SampleData::readHead (sample.channels[(std::size_t) channel], (int) from, fromHead, destination);
    if (fromHead < n)
    {
        if (cursor.stream != nullptr && cursor.streamer != nullptr)
            cursor.streamer->read (*cursor.stream, channel, from + fromHead, n - fromHead, destination + fromHead);
        else
            std::memset (destination + fromHead, 0, (std::size_t) (n - fromHead) * sizeof (float));
    }
}

// floor() of a frame position without a library call on baseline x86-64.
inline std::int64_t floorFrame (double x) noexcept
{
    const auto truncated = (std::int64_t) x;
    return (double) truncated > x ? truncated - 1 : truncated;
}

inline void makeKernel (const SincTable& table, double j, float* kernel) noexcept
{
    const auto k = (double) floorFrame (j);
    const double f = (j - k) * 512.0;
    const int m = std::min ((int) f, 511);
    const auto w = (float) (f - m);
    const float* a = table.row (m);
    const float* b = table.row (m + 1);
    const int width = table.width();
    for (int t = 0; t < width; ++t)
        kernel[t] = a[t] + (b[t] - a[t]) * w;
}

inline float dot (const float* in, const float* kernel, int width) noexcept
{
    // Four running sums, lane k over taps k, k + 4, ...; the tables of the qualities are 4 to 64
    // wide. With SSE the four sums are one register, each lane added in the same order.
    int t = 0;
#if defined(__SSE__)
    __m128 lanes = _mm_setzero_ps();
    for (; t + 4 <= width; t += 4)
        lanes = _mm_add_ps (lanes, _mm_mul_ps (_mm_loadu_ps (in + t), _mm_loadu_ps (kernel + t)));
    alignas (16) float sums[4];
    _mm_store_ps (sums, lanes);
#else
    float sums[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (; t + 4 <= width; t += 4)
        for (int lane = 0; lane < 4; ++lane)
            sums[lane] += in[t + lane] * kernel[t + lane];
#endif
    for (; t < width; ++t)
        sums[0] += in[t] * kernel[t];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
} // namespace

std::int64_t resampleScratchFloats (const SampleCursor& cursor, std::int32_t count)
{
    if (cursor.sample == nullptr || count <= 0)
        return 0;
    const int v = cursor.table != nullptr ? cursor.table->halfWidth : 2;
    const auto span = (std::int64_t) std::floor ((count - 1) * cursor.speed + cursor.position)
                      - (std::int64_t) std::floor (cursor.position) + 2 * v;
    return (std::int64_t) cursor.sample->channels.size() * span;
}

std::int32_t renderResampled (SampleCursor& cursor, float* const* outputs, std::int32_t count, float* scratch,
                              KernelCache* cache) noexcept
{
    if (cursor.sample == nullptr)
        return 0;
    const auto& sample = *cursor.sample;
    const int frames = sample.frames;
    const int channels = (int) sample.channels.size();
    if (count <= 0)
        return 0;
    if (cursor.position >= (double) frames)
    {
        for (int c = 0; c < channels; ++c)
            std::memset (outputs[c], 0, (std::size_t) count * sizeof (float));
        return 0;
    }

    if (cursor.speed == 1.0 && cursor.position == std::floor (cursor.position))
    {
        const auto p = (std::int64_t) cursor.position;
        const int avail = (int) std::min<std::int64_t> (frames - p, count);
        // Frames before the start (a cursor placed early) read as silence.
        const int lead = (int) std::clamp<std::int64_t> (-p, 0, avail);
        for (int c = 0; c < channels; ++c)
        {
            std::memset (outputs[c], 0, (std::size_t) lead * sizeof (float));
            gather (cursor, c, p + lead, avail - lead, outputs[c] + lead);
            std::memset (outputs[c] + avail, 0, (std::size_t) (count - avail) * sizeof (float));
        }
        cursor.position += count;
        if (cursor.stream != nullptr)
            cursor.stream->consumedUpTo ((std::int64_t) cursor.position);
        return avail;
    }

    // A cursor without a table interpolates with the cubic weights, which the engine builds before
    // any audio thread can read.
    const SincTable& table = cursor.table != nullptr ? *cursor.table : CubicWeights();
    const int v = table.halfWidth;
    const int width = table.width();
    const double position = cursor.position, speed = cursor.speed;
    const auto q = (std::int64_t) std::floor (position);
    const std::int64_t first = q - v + 1;
    const std::int64_t last = (std::int64_t) std::floor ((count - 1) * speed + position) + v;
    const std::int64_t span = last - first + 1;

    const std::int64_t inFrom = std::max<std::int64_t> (first, 0);
    const std::int64_t inTo = std::min<std::int64_t> (frames - 1, last);
    for (int c = 0; c < channels; ++c)
    {
        float* row = scratch + (std::size_t) c * (std::size_t) span;
        std::memset (row, 0, (std::size_t) span * sizeof (float));
        if (inFrom <= inTo)
            gather (cursor, c, inFrom, (int) (inTo - inFrom + 1), row + (inFrom - first));
    }

    const bool cached = cache != nullptr && cache->capacity >= count && cache->kernels != nullptr;
    if (cached && ! (cache->position == position && cache->speed == speed && cache->table == &table && cache->count >= count))
    {
        for (int i = 0; i < count; ++i)
            makeKernel (table, i * speed + position, cache->kernels + (std::size_t) i * (std::size_t) width);
        cache->position = position;
        cache->speed = speed;
        cache->table = &table;
        cache->count = count;
    }

    float local[64];
    std::int32_t produced = 0;
    for (int g = 0; g < count; ++g)
    {
        const double j = g * speed + position;
        if (j >= (double) frames)
        {
            for (int c = 0; c < channels; ++c)
                std::memset (outputs[c] + g, 0, (std::size_t) (count - g) * sizeof (float));
            break;
        }
        const float* kernel = local;
        if (cached)
            kernel = cache->kernels + (std::size_t) g * (std::size_t) width;
        else
            makeKernel (table, j, local);
        const auto offset = (std::size_t) (floorFrame (j) - q);
        for (int c = 0; c < channels; ++c)
            outputs[c][g] = dot (scratch + (std::size_t) c * (std::size_t) span + offset, kernel, width);
        produced = g + 1;
    }

    cursor.position += count * speed;
    if (cursor.stream != nullptr)
        cursor.stream->consumedUpTo ((std::int64_t) std::floor (cursor.position) - v + 1);
    return produced;
}
} // namespace halvek::sampler
