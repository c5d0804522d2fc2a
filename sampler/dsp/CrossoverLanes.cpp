// Four lanes per register: each SSE slot holds one lane's sample, coefficients and states, so a slot
// sees exactly the operations of Crossover::addBandOffsets, in its order (no fused multiply-add on
// the SSE2 baseline), and the results are the one-lane loop's to the bit.
#include "sampler/dsp/CrossoverLanes.h"

#include <algorithm>
#include <xmmintrin.h>

namespace halvek::sampler
{
namespace
{
constexpr int width = 4;
constexpr int chunkFrames = 64; // frames interleaved into the local buffer at a time

// Sections of a three-split crossover in the order the loop runs them.
enum Section
{
    splitA,
    splitB,
    splitC,
    allPassAB,
    allPassAC,
    allPassBC,
    sectionCount
};

struct Coefficients
{
    __m128 a1, a2, a3;
};

// The stage of Crossover.cpp's runStage on four lanes; answers the band-pass, writes the low-pass.
inline __m128 runStage (const Coefficients& c, __m128& s1, __m128& s2, __m128 u, __m128& lp) noexcept
{
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 d = _mm_sub_ps (u, s2);
    const __m128 bp = _mm_add_ps (_mm_mul_ps (c.a1, s1), _mm_mul_ps (c.a2, d));
    lp = _mm_add_ps (_mm_add_ps (s2, _mm_mul_ps (c.a2, s1)), _mm_mul_ps (c.a3, d));
    s1 = _mm_sub_ps (_mm_mul_ps (two, bp), s1);
    s2 = _mm_sub_ps (_mm_mul_ps (two, lp), s2);
    return bp;
}

// One split: writes its low band, answers what goes on to the next split.
inline __m128 runSplit (const Coefficients& c, __m128* s, __m128 u, __m128& low) noexcept
{
    const __m128 damping = _mm_set1_ps (Crossover::damping);
    __m128 lp1;
    const __m128 bp1 = runStage (c, s[0], s[1], u, lp1);
    const __m128 high1 = _mm_sub_ps (_mm_sub_ps (u, _mm_mul_ps (damping, bp1)), lp1);
    (void)runStage (c, s[2], s[3], lp1, low);
    __m128 lpHigh;
    const __m128 bpHigh = runStage (c, s[4], s[5], high1, lpHigh);
    return _mm_sub_ps (_mm_sub_ps (high1, _mm_mul_ps (damping, bpHigh)), lpHigh);
}

inline __m128 runAllPass (const Coefficients& c, __m128* s, __m128 low) noexcept
{
    const __m128 twoDamping = _mm_set1_ps (2.0f * Crossover::damping);
    __m128 lp;
    const __m128 bp = runStage (c, s[0], s[1], low, lp);
    return _mm_sub_ps (low, _mm_mul_ps (twoDamping, bp));
}

// The states of a section of each lane: six for a split, two for an all-pass.
float* stateOf (Crossover& c, int section) noexcept
{
    switch (section)
    {
    case splitA:
        return c.splits[0].state.data();
    case splitB:
        return c.splits[1].state.data();
    case splitC:
        return c.splits[2].state.data();
    case allPassAB:
        return c.allpasses[0][0].state.data();
    case allPassAC:
        return c.allpasses[0][1].state.data();
    default:
        return c.allpasses[1][0].state.data();
    }
}

template <typename Stage>
void gatherCoefficients (const Stage& stage, int slot, float (&a)[3][width]) noexcept
{
    a[0][slot] = stage.a1;
    a[1][slot] = stage.a2;
    a[2][slot] = stage.a3;
}

// Up to four lanes with three split points each; empty slots run zeros through zero coefficients.
void runGroup (Crossover* const* splitters, float* const* lanes, const std::array<float, 4>* offsets,
               int count, int n) noexcept
{
    Coefficients k[sectionCount];
    __m128 s[sectionCount][6];
    __m128 o[4];
    for (int section = 0; section < sectionCount; ++section)
    {
        alignas (16) float a[3][width] = {};
        alignas (16) float state[6][width] = {};
        const int states = section < allPassAB ? 6 : 2;
        for (int l = 0; l < count; ++l)
        {
            const Crossover& c = *splitters[l];
            if (section < allPassAB)
                gatherCoefficients (c.splits[(std::size_t)section], l, a);
            else if (section == allPassAB)
                gatherCoefficients (c.allpasses[0][0], l, a);
            else if (section == allPassAC)
                gatherCoefficients (c.allpasses[0][1], l, a);
            else
                gatherCoefficients (c.allpasses[1][0], l, a);
            const float* from = stateOf (*splitters[l], section);
            for (int q = 0; q < states; ++q)
                state[q][l] = from[q];
        }
        k[section] = {_mm_load_ps (a[0]), _mm_load_ps (a[1]), _mm_load_ps (a[2])};
        for (int q = 0; q < 6; ++q)
            s[section][q] = _mm_load_ps (state[q]);
    }
    {
        alignas (16) float band[4][width] = {};
        for (int l = 0; l < count; ++l)
            for (int b = 0; b < 4; ++b)
                band[b][l] = offsets[l][(std::size_t)b];
        for (int b = 0; b < 4; ++b)
            o[b] = _mm_load_ps (band[b]);
    }

    alignas (16) float frames[chunkFrames * width] = {};
    for (int from = 0; from < n; from += chunkFrames)
    {
        const int m = std::min (chunkFrames, n - from);
        for (int l = 0; l < count; ++l)
        {
            const float* x = lanes[l] + from;
            for (int i = 0; i < m; ++i)
                frames[i * width + l] = x[i];
        }
        for (int i = 0; i < m; ++i)
        {
            const __m128 x = _mm_load_ps (frames + i * width);
            __m128 low0, low1, low2;
            __m128 u = runSplit (k[splitA], s[splitA], x, low0);
            low0 = runAllPass (k[allPassAB], s[allPassAB], low0);
            low0 = runAllPass (k[allPassAC], s[allPassAC], low0);
            u = runSplit (k[splitB], s[splitB], u, low1);
            low1 = runAllPass (k[allPassBC], s[allPassBC], low1);
            u = runSplit (k[splitC], s[splitC], u, low2);
            const __m128 sum =
                _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (low0, o[0]), _mm_mul_ps (low1, o[1])),
                                        _mm_mul_ps (low2, o[2])),
                            _mm_mul_ps (u, o[3]));
            _mm_store_ps (frames + i * width, _mm_add_ps (x, sum));
        }
        for (int l = 0; l < count; ++l)
        {
            float* x = lanes[l] + from;
            for (int i = 0; i < m; ++i)
                x[i] = frames[i * width + l];
        }
    }

    for (int section = 0; section < sectionCount; ++section)
    {
        alignas (16) float state[6][width];
        for (int q = 0; q < 6; ++q)
            _mm_store_ps (state[q], s[section][q]);
        const int states = section < allPassAB ? 6 : 2;
        for (int l = 0; l < count; ++l)
        {
            float* to = stateOf (*splitters[l], section);
            for (int q = 0; q < states; ++q)
                to[q] = state[q][l];
        }
    }
}
} // namespace

void addBandOffsetsTogether (Crossover* const* splitters, float* const* lanes, int count, int n,
                             const std::array<float, 4>* offsets) noexcept
{
    if (n < 1)
        return;
    Crossover* groupSplitters[width];
    float* groupLanes[width];
    std::array<float, 4> groupOffsets[width];
    int grouped = 0;
    const auto flush = [&]() noexcept
    {
        if (grouped == 1)
            groupSplitters[0]->addBandOffsets (groupLanes[0], n, groupOffsets[0]);
        else if (grouped > 1)
            runGroup (groupSplitters, groupLanes, groupOffsets, grouped, n);
        grouped = 0;
    };
    for (int l = 0; l < count; ++l)
    {
        if (!splitters[l]->hasThreeSplits())
        {
            splitters[l]->addBandOffsets (lanes[l], n, offsets[l]);
            continue;
        }
        groupSplitters[grouped] = splitters[l];
        groupLanes[grouped] = lanes[l];
        groupOffsets[grouped++] = offsets[l];
        if (grouped == width)
            flush();
    }
    flush();
}
} // namespace halvek::sampler
