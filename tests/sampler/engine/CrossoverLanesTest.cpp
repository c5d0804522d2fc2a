// Lanes run together through their crossovers equal, to the bit, each lane split sample by sample:
// band offsets added in place (with the bands' smoothed powers measured), and band energies summed.
// The fused band-offset kernel equals it within rounding, and itself to the bit in every grouping.
#include "sampler/dsp/CrossoverLanes.h"
#include "sampler/dsp/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <ostream>
#include <vector>

namespace halvek::sampler
{
namespace
{
struct LanesCase
{
    int lanes;
    int frames;
    int longestRun;   // runs of 1 .. longestRun frames, varying, carry the states across calls
    bool mixedSplits; // every third lane splits at two points only, every lane at its own frequencies
};

void PrintTo (const LanesCase& t, std::ostream* os)
{
    *os << t.lanes << " lanes, " << t.frames << " frames, runs up to " << t.longestRun
        << (t.mixedSplits ? ", mixed splits" : "");
}

std::vector<float> noise (std::size_t count, std::uint32_t seed)
{
    std::vector<float> x (count);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float)(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

bool fusedKernelRuns()
{
    return cpuFeatures().avx && cpuFeatures().fma;
}

// The kernels a band-offset pass can take: SSE2, the unfused AVX ones at four, eight and the fitting
// width, and the fused ones where the processor has FMA (on sixteen registers, and on the thirty-two
// of AVX-512 where it has that, sixteen lanes to a 512-bit register too).
struct Kernel
{
    int groupWidth;
    bool fused;
};

std::vector<Kernel> bandOffsetKernels()
{
    std::vector<Kernel> kernels{{sse2LaneGroup, false},
                                {4 + unfusedLanes, false},
                                {widestLaneGroup() + unfusedLanes, false},
                                {unfusedLanes, false}};
    if (fusedKernelRuns())
        for (const int width : {4, 8, 0, 4 + sixteenRegisters, 8 + sixteenRegisters, sixteenLanes})
            kernels.push_back ({width, true});
    return kernels;
}

// Whether `got` is `want` to the bit, or for a fused kernel within 2^-17 of `scale` (the lanes'
// signals reach about 2): single-precision rounding, once per stage instead of twice, moves the
// result a few units in the last place, and the recursions carry no more than that.
bool matches (float got, float want, bool fused, float scale = 1.0f)
{
    return fused ? std::abs (got - want) <= scale * 0x1p-17f : got == want;
}

template <std::size_t N>
bool matches (const std::array<float, N>& got, const std::array<float, N>& want, bool fused)
{
    for (std::size_t k = 0; k < N; ++k)
        if (!matches (got[k], want[k], fused))
            return false;
    return true;
}

// Each case runs with four lanes per register, with the widest kernel of the processor and with the
// one picked for the lane count, once as one call per run with offsets of each lane's own, once as
// one call over all runs with offsets shared by the lanes, once as one call over all runs with a
// table of every lane's own offsets in every run, and once so with every other lane measuring its
// bands' smoothed powers (reported after every run).
class CrossoverLanesTest : public ::testing::TestWithParam<LanesCase>
{
};

TEST_P (CrossoverLanesTest, LanesTogetherEqualEachLaneSplitSampleBySample)
{
    const auto& t = GetParam();
    const auto lanes = (std::size_t)t.lanes;
    // Run ends, and the offsets of every run and lane (the lanes' own or the run's alone).
    std::vector<int> ends;
    for (int from = 0, call = 0; from < t.frames; ++call)
    {
        from += std::min (t.frames - from, 1 + (call * 37 + 5) % t.longestRun);
        ends.push_back (from);
    }
    const auto offsetsOf = [] (std::size_t run, std::size_t lane, bool shared)
    {
        const float l = shared ? 0.0f : (float)lane;
        const float r = (float)(run % 5);
        return std::array<float, 4>{-0.5f + 0.1f * l + 0.05f * r, 0.25f - 0.1f * r, -0.125f * l,
                                    0.75f - 0.2f * l + 0.1f * r};
    };

    enum Calls
    {
        callPerRun,
        sharedOffsets,
        laneTable,
        measuredTable
    };
    constexpr float alpha = 0.01f;
    for (const auto [width, fused] : bandOffsetKernels())
        for (const Calls calls : {callPerRun, sharedOffsets, laneTable, measuredTable})
        {
            const bool shared = calls == sharedOffsets;
            const auto measuredLane = [&] (std::size_t l) { return calls == measuredTable && l % 2 == 0; };
            std::vector<Crossover> together (lanes), single (lanes);
            std::vector<std::vector<float>> x (lanes), expected (lanes);
            std::vector<std::array<float, 4>> powers (lanes), expectedPowers (lanes);
            std::vector<float> expectedReports (ends.size() * lanes, 0.0f);
            for (std::size_t l = 0; l < lanes; ++l)
            {
                const float shift = t.mixedSplits ? 1.0f + 0.1f * (float)l : 1.0f;
                const std::array<float, 3> splits{500 * shift, 2000 * shift, 8000 * shift};
                const int count = t.mixedSplits && l % 3 == 2 ? 2 : 3;
                together[l].prepare (splits.data(), count, 48000);
                single[l].prepare (splits.data(), count, 48000);
                x[l] = noise ((std::size_t)t.frames, 11u + (std::uint32_t)l);
                expected[l].resize (x[l].size());
                std::size_t run = 0;
                for (std::size_t i = 0; i < x[l].size(); ++i)
                {
                    while ((int)i >= ends[run])
                        ++run;
                    float bands[4] = {};
                    single[l].process (x[l][i], bands);
                    const auto o = offsetsOf (run, l, shared);
                    expected[l][i] =
                        x[l][i] + (bands[0] * o[0] + bands[1] * o[1] + bands[2] * o[2] + bands[3] * o[3]);
                    auto& p = expectedPowers[l];
                    for (std::size_t b = 0; b < 4; ++b)
                        p[b] = p[b] + (bands[b] * bands[b] - p[b]) * alpha;
                    if ((int)i + 1 == ends[run] && measuredLane (l))
                        expectedReports[run * lanes + l] = ((p[0] + p[1]) + p[2]) + p[3];
                }
                if (!measuredLane (l))
                    expectedPowers[l] = {};
            }

            std::vector<Crossover*> splitters;
            for (auto& c : together)
                splitters.push_back (&c);
            std::vector<float*> at (lanes);
            if (shared)
            {
                std::vector<std::array<float, 4>> runOffsets;
                for (std::size_t r = 0; r < ends.size(); ++r)
                    runOffsets.push_back (offsetsOf (r, 0, true));
                for (std::size_t l = 0; l < lanes; ++l)
                    at[l] = x[l].data();
                addBandOffsetsTogether (splitters.data(), at.data(), t.lanes, ends.data(), runOffsets.data(),
                                        (int)ends.size(), width);
            }
            else if (calls == laneTable || calls == measuredTable)
            {
                std::vector<std::array<float, 4>> table;
                for (std::size_t r = 0; r < ends.size(); ++r)
                    for (std::size_t l = 0; l < lanes; ++l)
                        table.push_back (offsetsOf (r, l, false));
                for (std::size_t l = 0; l < lanes; ++l)
                    at[l] = x[l].data();
                if (calls == laneTable)
                    addLaneBandOffsetsTogether (splitters.data(), at.data(), t.lanes, ends.data(),
                                                table.data(), (int)ends.size(), width);
                else
                {
                    std::vector<std::array<float, 4>*> measured (lanes);
                    for (std::size_t l = 0; l < lanes; ++l)
                        measured[l] = measuredLane (l) ? &powers[l] : nullptr;
                    std::vector<float> reports (ends.size() * lanes, 0.0f);
                    addLaneBandOffsetsMeasured (splitters.data(), at.data(), t.lanes, ends.data(),
                                                table.data(), (int)ends.size(),
                                                BandMeasures{measured.data(), alpha, reports.data()}, width);
                    for (std::size_t r = 0; r < ends.size(); ++r)
                        for (std::size_t l = 0; l < lanes; ++l)
                        {
                            if (!measuredLane (l))
                                continue;
                            ASSERT_TRUE (
                                matches (reports[r * lanes + l], expectedReports[r * lanes + l], fused))
                                << width << " wide, lane " << l << ", run " << r << ": "
                                << reports[r * lanes + l] << " for " << expectedReports[r * lanes + l];
                        }
                }
            }
            else
                for (std::size_t r = 0; r < ends.size(); ++r)
                {
                    const int from = r > 0 ? ends[r - 1] : 0;
                    std::vector<std::array<float, 4>> offsets;
                    for (std::size_t l = 0; l < lanes; ++l)
                    {
                        at[l] = x[l].data() + from;
                        offsets.push_back (offsetsOf (r, l, false));
                    }
                    addBandOffsetsTogether (splitters.data(), at.data(), t.lanes, ends[r] - from,
                                            offsets.data(), width);
                }

            for (std::size_t l = 0; l < lanes; ++l)
            {
                for (std::size_t i = 0; i < x[l].size(); ++i)
                    ASSERT_TRUE (matches (x[l][i], expected[l][i], fused))
                        << width << " wide" << (fused ? " fused" : "") << ", calls " << calls << ", lane "
                        << l << ", sample " << i << ": " << x[l][i] << " for " << expected[l][i];
                EXPECT_TRUE (matches (powers[l], expectedPowers[l], fused)) << width << " wide, lane " << l;
                for (std::size_t k = 0; k < single[l].splits.size(); ++k)
                    EXPECT_TRUE (matches (together[l].splits[k].state, single[l].splits[k].state, fused))
                        << "lane " << l << ", split " << k;
                for (std::size_t k = 0; k < single[l].allpasses.size(); ++k)
                    for (std::size_t j = 0; j < single[l].allpasses[k].size(); ++j)
                        EXPECT_TRUE (matches (together[l].allpasses[k][j].state,
                                              single[l].allpasses[k][j].state, fused))
                            << "lane " << l;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (LaneCountsAndRuns, CrossoverLanesTest,
                          ::testing::Values (LanesCase{1, 300, 31, false}, LanesCase{2, 700, 32, false},
                                             LanesCase{3, 257, 97, false}, LanesCase{4, 2048, 2048, false},
                                             LanesCase{5, 700, 64, false}, LanesCase{6, 1000, 65, false},
                                             LanesCase{7, 300, 33, false}, LanesCase{8, 513, 7, false},
                                             LanesCase{8, 700, 130, true}, LanesCase{6, 400, 32, true},
                                             LanesCase{4, 1, 1, false}, LanesCase{9, 300, 40, false},
                                             LanesCase{16, 700, 130, true}, LanesCase{21, 513, 7, true}));

// The fused kernel gives a lane the same bits whatever it runs beside: alone, in a group of four or
// of eight or sixteen, in one call over every run or one call a run, and on sixteen registers or
// AVX-512's thirty-two (the reference runs eight wide on AVX-512's where the processor has it): a
// slot of the sixteen-lane registers that took another lane's values, or a frame out of its
// order, would show here. An idle splitter brought up to
// date through a band set's history relies on it: the history runs its lanes in other groups than the render
// ran them.
TEST (CrossoverLanesFused, ALaneGivesTheSameBitsInEveryGroup)
{
    if (!fusedKernelRuns())
        GTEST_SKIP() << "the processor has no FMA";
    constexpr int frames = 777, count = 19;
    const std::vector<int> ends{100, 101, 512, frames};
    const auto run = [&] (int lanes, int width, bool callPerRun)
    {
        std::vector<Crossover> splitters ((std::size_t)lanes);
        std::vector<std::vector<float>> x;
        std::vector<Crossover*> at;
        std::vector<float*> buffers;
        std::vector<std::array<float, 4>> offsets;
        for (int l = 0; l < lanes; ++l)
        {
            const std::array<float, 3> splits{400.0f + 30.0f * (float)l, 2200.0f, 7000.0f};
            splitters[(std::size_t)l].prepare (splits.data(), 3, 48000);
            x.push_back (noise (frames, 40u + (std::uint32_t)l));
            offsets.push_back ({-0.5f, 0.25f - 0.05f * (float)l, -0.75f, 0.125f});
        }
        for (int l = 0; l < lanes; ++l)
        {
            at.push_back (&splitters[(std::size_t)l]);
            buffers.push_back (x[(std::size_t)l].data());
        }
        std::vector<std::array<float, 4>> table;
        for (std::size_t r = 0; r < ends.size(); ++r)
            table.insert (table.end(), offsets.begin(), offsets.end());
        if (!callPerRun)
            addLaneBandOffsetsTogether (at.data(), buffers.data(), lanes, ends.data(), table.data(),
                                        (int)ends.size(), width);
        else
            for (std::size_t r = 0, from = 0; r < ends.size(); from = (std::size_t)ends[r++])
            {
                std::vector<float*> part;
                for (auto* b : buffers)
                    part.push_back (b + from);
                addBandOffsetsTogether (at.data(), part.data(), lanes, ends[r] - (int)from, offsets.data(),
                                        width);
            }
        return x;
    };
    const auto reference = run (count, 8, false);
    for (const int lanes : {1, 3, 4, 5, 9, 16, count})
        for (const int width :
             {4, 8, 0, sixteenRegisters, 4 + sixteenRegisters, 8 + sixteenRegisters, sixteenLanes})
            for (const bool callPerRun : {false, true})
            {
                const auto x = run (lanes, width, callPerRun);
                for (int l = 0; l < lanes; ++l)
                    ASSERT_EQ (x[(std::size_t)l], reference[(std::size_t)l])
                        << lanes << " lanes, " << width << " wide, lane " << l
                        << (callPerRun ? ", a call a run" : "");
            }
}

// Lanes of noise from `seed` with their three-split crossovers at 48 kHz (lane l's split points
// splitsOf (l)), the pointer lists the kernels take, and the smoothed powers of the lanes for
// which isMeasured (l) holds (null for the others).
struct MeasuredLanes
{
    std::vector<Crossover> splitters;
    std::vector<std::vector<float>> x;
    std::vector<Crossover*> at;
    std::vector<float*> buffers;
    std::vector<std::array<float, 4>> powers;
    std::vector<std::array<float, 4>*> measured;

    template <typename SplitsOf, typename IsMeasured>
    MeasuredLanes (int lanes, int frames, std::uint32_t seed, const SplitsOf& splitsOf,
                   const IsMeasured& isMeasured)
        : splitters ((std::size_t)lanes), powers ((std::size_t)lanes)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const std::array<float, 3> splits = splitsOf (l);
            splitters[(std::size_t)l].prepare (splits.data(), 3, 48000.0);
            x.push_back (noise ((std::size_t)frames, seed + (std::uint32_t)l));
        }
        for (int l = 0; l < lanes; ++l)
        {
            at.push_back (&splitters[(std::size_t)l]);
            buffers.push_back (x[(std::size_t)l].data());
            measured.push_back (isMeasured (l) ? &powers[(std::size_t)l] : nullptr);
        }
    }
};

// Every kernel gives the same bits whether the lanes come in runs of one frame (each frame through
// all its sections before the next begins) or in longer runs, where the frame loop overlaps
// consecutive frames' sections: runs of two and three frames, runs that end on, before and past the
// 64-frame chunks the lanes are interleaved in, one whole run, and empty runs among them. Measured
// lanes report after each run the powers of its last frame (of the frame before, for an empty one).
TEST (CrossoverLanesRuns, OverlappedFramesGiveTheBitsOfOneFrameAtATime)
{
    constexpr int frames = 400, lanes = 7;
    struct Result
    {
        std::vector<std::vector<float>> x;
        std::vector<std::array<float, 4>> powers;
        std::vector<float> states, reports;
    };
    const auto run = [&] (const Kernel& kernel, const std::vector<int>& ends)
    {
        MeasuredLanes set (
            lanes, frames, 90u,
            [] (int l) {
                return std::array<float, 3>{300.0f + 50.0f * (float)l, 2500.0f, 9000.0f - 100.0f * (float)l};
            },
            [] (int l) { return l % 2 == 0; });
        std::vector<std::array<float, 4>> table;
        for (std::size_t r = 0; r < ends.size(); ++r)
            for (int l = 0; l < lanes; ++l)
                table.push_back ({-0.5f + 0.05f * (float)l, 0.25f, -0.75f, 0.125f * (float)l});
        Result result;
        result.reports.resize (ends.size() * (std::size_t)lanes);
        const BandMeasures measures{set.measured.data(), 0.01f, result.reports.data()};
        addLaneBandOffsetsMeasured (set.at.data(), set.buffers.data(), lanes, ends.data(), table.data(),
                                    (int)ends.size(), measures, kernel.groupWidth);
        for (const auto& c : set.splitters)
        {
            for (const auto& split : c.splits)
                result.states.insert (result.states.end(), split.state.begin(), split.state.end());
            for (const auto& later : c.allpasses)
                for (const auto& allpass : later)
                    result.states.insert (result.states.end(), allpass.state.begin(), allpass.state.end());
        }
        result.x = set.x;
        result.powers = set.powers;
        return result;
    };
    const auto runsOf = [&] (int runFrames)
    {
        std::vector<int> ends;
        for (int end = runFrames; end - runFrames < frames; end += runFrames)
            ends.push_back (std::min (end, frames));
        return ends;
    };
    std::vector<std::vector<int>> patterns{{0, 0, 50, 50, 64, 64, 200, frames, frames}};
    for (const int runFrames : {2, 3, 5, 63, 64, 65, 130, frames})
        patterns.push_back (runsOf (runFrames));
    for (const auto& kernel : bandOffsetKernels())
    {
        const auto reference = run (kernel, runsOf (1));
        for (const auto& ends : patterns)
        {
            const auto got = run (kernel, ends);
            const auto where = ::testing::Message()
                               << "group width " << kernel.groupWidth << ", " << ends.size()
                               << " runs, the first ending at " << ends[0];
            ASSERT_TRUE (got.x == reference.x) << where;
            ASSERT_TRUE (got.powers == reference.powers) << where;
            ASSERT_TRUE (got.states == reference.states) << where;
            for (std::size_t r = 0; r < ends.size(); ++r)
                for (std::size_t l = 0; l < (std::size_t)lanes; l += 2)
                    ASSERT_EQ (got.reports[r * lanes + l],
                               ends[r] == 0 ? 0.0f
                                            : reference.reports[(std::size_t) (ends[r] - 1) * lanes + l])
                        << where << ", run " << r << ", lane " << l;
        }
    }
}

// Band gains applied through every kernel give the crossover's designed response within 0.1 dB:
// x + sum of (gain - 1) x band, the bands being the Linkwitz-Riley fourth-order splits with their
// phase-matching all-passes, worked out here in complex arithmetic from the analogue prototypes at
// the bilinear transform's warped frequency (oracle), and measured on sines after their transient.
TEST (CrossoverLanesResponse, BandGainsGiveTheDesignedResponseInEveryKernel)
{
    using Complex = std::complex<double>;
    constexpr double rate = 48000.0;
    const std::array<float, 3> splits{500.0f, 2000.0f, 8000.0f};
    const auto bandsAt = [&] (double f)
    {
        std::array<Complex, 3> low, high, allPass;
        for (std::size_t k = 0; k < 3; ++k)
        {
            const double pi = 3.141592653589793;
            const Complex s (0.0, std::tan (pi * f / rate) / std::tan (pi * (double)splits[k] / rate));
            const Complex d = s * s + std::sqrt (2.0) * s + 1.0;
            low[k] = 1.0 / d * (1.0 / d);
            high[k] = s * s / d * (s * s / d);
            allPass[k] = (s * s - std::sqrt (2.0) * s + 1.0) / d;
        }
        return std::array<Complex, 4>{low[0] * allPass[1] * allPass[2], high[0] * low[1] * allPass[2],
                                      high[0] * high[1] * low[2], high[0] * high[1] * high[2]};
    };
    const std::array<std::array<float, 4>, 3> gainSets{
        {{0.5f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.25f, 1.0f, 0.5f}, {0.1f, 0.3f, 0.7f, 0.05f}}};
    std::vector<int> widths{sse2LaneGroup, 4 + unfusedLanes, widestLaneGroup() + unfusedLanes};
    if (fusedKernelRuns())
        widths.insert (widths.end(), {4, 8, 8 + sixteenRegisters, sixteenLanes});
    const std::array<double, 8> frequencies{100.0, 500.0, 1000.0, 2000.0, 3000.0, 8000.0, 12000.0, 16000.0};
    constexpr int settle = 24000, measured = 24000; // every frequency fits whole periods in 24000
    for (const int width : widths)
    {
        // One lane per frequency and gain set, all in one call.
        const auto lanes = frequencies.size() * gainSets.size();
        std::vector<Crossover> splitters (lanes);
        std::vector<std::vector<float>> x (lanes);
        std::vector<Crossover*> at;
        std::vector<float*> buffers;
        std::vector<std::array<float, 4>> offsets;
        for (std::size_t l = 0; l < lanes; ++l)
        {
            splitters[l].prepare (splits.data(), 3, rate);
            const double f = frequencies[l % frequencies.size()];
            x[l].resize (settle + measured);
            for (std::size_t i = 0; i < x[l].size(); ++i)
                x[l][i] = (float)(0.5 * std::sin (2.0 * 3.141592653589793 * f * (double)i / rate));
            const auto& g = gainSets[l / frequencies.size()];
            offsets.push_back ({g[0] - 1.0f, g[1] - 1.0f, g[2] - 1.0f, g[3] - 1.0f});
            at.push_back (&splitters[l]);
        }
        for (auto& lane : x)
            buffers.push_back (lane.data());
        addBandOffsetsTogether (at.data(), buffers.data(), (int)lanes, settle + measured, offsets.data(),
                                width);
        for (std::size_t l = 0; l < lanes; ++l)
        {
            const double f = frequencies[l % frequencies.size()];
            double c = 0.0, q = 0.0;
            for (int i = settle; i < settle + measured; ++i)
            {
                const double phase = 2.0 * 3.141592653589793 * f * (double)i / rate;
                c += x[l][(std::size_t)i] * std::cos (phase);
                q += x[l][(std::size_t)i] * std::sin (phase);
            }
            const double gotDb = 20.0 * std::log10 (2.0 * std::hypot (c, q) / measured / 0.5);
            const auto bands = bandsAt (f);
            const auto& g = gainSets[l / frequencies.size()];
            Complex response = 1.0;
            for (std::size_t b = 0; b < 4; ++b)
                response += ((double)g[b] - 1.0) * bands[b];
            const double wantDb = 20.0 * std::log10 (std::abs (response));
            EXPECT_NEAR (gotDb, wantDb, 0.1) << "width " << width << ", " << f << " Hz, gains " << g[0] << " "
                                             << g[1] << " " << g[2] << " " << g[3];
        }
    }
}

// A double-precision splitter built the textbook way, apart from the code under test: every
// split runs its high band through two high-pass stages of its own (not as an all-pass less the
// low band), each stage a trapezoidal state-variable filter designed in double precision.
class TextbookSplitter
{
public:
    explicit TextbookSplitter (const std::array<float, 3>& splits, double rate)
    {
        const auto warped = [&] (std::size_t k)
        { return std::tan (3.141592653589793 * (double)splits[k] / rate); };
        for (std::size_t k = 0; k < 3; ++k)
        {
            for (auto& stage : split[k])
                stage = Stage (warped (k));
            for (std::size_t j = k + 1; j < 3; ++j)
                allPass[k].push_back (Stage (warped (j)));
        }
    }

    std::array<double, 4> process (double x)
    {
        std::array<double, 4> bands{};
        for (std::size_t k = 0; k < 3; ++k)
        {
            double low = split[k][1].run (split[k][0].run (x).low).low;
            const double high = split[k][3].run (split[k][2].run (x).high).high;
            for (auto& stage : allPass[k])
                low = stage.run (low).allPass;
            bands[k] = low;
            x = high;
        }
        bands[3] = x;
        return bands;
    }

private:
    struct Outputs
    {
        double low, high, allPass;
    };

    struct Stage
    {
        double a1 = 1.0, a2 = 0.0, a3 = 0.0, z1 = 0.0, z2 = 0.0;

        Stage() = default;
        explicit Stage (double g) : a1 (1.0 / (1.0 + g * (g + std::sqrt (2.0)))), a2 (g * a1), a3 (g * a2) {}

        Outputs run (double v0)
        {
            const double v3 = v0 - z2;
            const double v1 = a1 * z1 + a2 * v3;
            const double v2 = z2 + a2 * z1 + a3 * v3;
            z1 = 2.0 * v1 - z1;
            z2 = 2.0 * v2 - z2;
            return {v2, v0 - std::sqrt (2.0) * v1 - v2, v0 - 2.0 * std::sqrt (2.0) * v1};
        }
    };

    std::array<std::array<Stage, 4>, 3> split; // low, low, high, high
    std::array<std::vector<Stage>, 3> allPass;
};

// Every kernel, at several run lengths, gives the textbook splitter's output within -100 dB of
// full scale on full-scale noise with band weights that change from run to run, and its measured
// lanes report the textbook bands' smoothed power within 0.01 dB.
TEST (CrossoverLanesOracle, EveryKernelMatchesATextbookSplitterWithin100Db)
{
    constexpr int frames = 6000, lanes = 9;
    constexpr float alpha = 0.002f;
    const auto splitsOf = [] (int l) {
        return std::array<float, 3>{120.0f + 60.0f * (float)l, 1500.0f + 100.0f * (float)l, 9000.0f};
    };
    const auto offsetsOf = [] (std::size_t run, int l)
    {
        const float r = (float)(run % 3), k = (float)l;
        return std::array<float, 4>{-0.9f + 0.3f * r, 0.5f - 0.1f * k, -0.25f * r, 0.05f * k - 0.6f};
    };
    for (const int longestRun : {1, 64, 700})
    {
        std::vector<int> ends;
        for (int from = 0, call = 0; from < frames; ++call)
            ends.push_back (from += std::min (frames - from, 1 + (call * 53 + 7) % longestRun));
        std::vector<std::vector<double>> want ((std::size_t)lanes);
        std::vector<std::vector<double>> wantReports ((std::size_t)lanes);
        for (int l = 0; l < lanes; ++l)
        {
            TextbookSplitter splitter (splitsOf (l), 48000.0);
            const auto x = noise (frames, 70u + (std::uint32_t)l);
            std::array<double, 4> p{};
            for (std::size_t i = 0, run = 0; i < x.size(); ++i)
            {
                while ((int)i >= ends[run])
                    ++run;
                const auto bands = splitter.process (x[i]);
                const auto o = offsetsOf (run, l);
                double y = x[i];
                for (std::size_t b = 0; b < 4; ++b)
                {
                    y += bands[b] * (double)o[b];
                    p[b] += (bands[b] * bands[b] - p[b]) * (double)alpha;
                }
                want[(std::size_t)l].push_back (y);
                if ((int)i + 1 == ends[run])
                    wantReports[(std::size_t)l].push_back (p[0] + p[1] + p[2] + p[3]);
            }
        }
        for (const auto [width, fused] : bandOffsetKernels())
        {
            MeasuredLanes set (lanes, frames, 70u, splitsOf, [] (int) { return true; });
            auto& [splitters, x, at, buffers, powers, measured] = set;
            std::vector<std::array<float, 4>> table;
            for (std::size_t r = 0; r < ends.size(); ++r)
                for (int l = 0; l < lanes; ++l)
                    table.push_back (offsetsOf (r, l));
            std::vector<float> reports (ends.size() * (std::size_t)lanes);
            addLaneBandOffsetsMeasured (at.data(), buffers.data(), lanes, ends.data(), table.data(),
                                        (int)ends.size(),
                                        BandMeasures{measured.data(), alpha, reports.data()}, width);
            for (int l = 0; l < lanes; ++l)
            {
                double worst = 0.0;
                for (std::size_t i = 0; i < (std::size_t)frames; ++i)
                    worst =
                        std::max (worst, std::abs ((double)x[(std::size_t)l][i] - want[(std::size_t)l][i]));
                EXPECT_LT (20.0 * std::log10 (worst + 1e-30), -100.0)
                    << "width " << width << ", runs up to " << longestRun << ", lane " << l;
                // From the second run on: the powers have risen from 0.
                for (std::size_t r = ends.size() / 4; r < ends.size(); ++r)
                {
                    const double got = reports[r * (std::size_t)lanes + (std::size_t)l];
                    const double expected = wantReports[(std::size_t)l][r];
                    ASSERT_NEAR (10.0 * std::log10 (got / expected), 0.0, 0.01)
                        << "width " << width << ", runs up to " << longestRun << ", lane " << l << ", run "
                        << r;
                }
            }
        }
    }
}

// Band energies of lanes run together equal a plain loop over each lane, to the bit, with the
// same states left: every lane count, kernel width, window start (before, at and past the end) and
// length, with lanes of their own split frequencies and lanes of two split points among them.
TEST (CrossoverLanesEnergies, EqualThePlainLoopOfEachLane)
{
    const struct
    {
        int lanes, frames, start;
        bool mixedSplits;
    } cases[] = {{1, 500, 100, false}, {2, 700, 0, false},     {3, 257, 256, false}, {4, 2048, 300, false},
                 {5, 700, 699, false}, {8, 7680, 2880, false}, {9, 1000, 64, false}, {16, 600, 200, false},
                 {8, 700, 130, true},  {6, 400, 400, true},    {7, 65, 1, false}};
    for (const auto& t : cases)
        for (const int width : {sse2LaneGroup, 4, widestLaneGroup(), 0})
        {
            const auto lanes = (std::size_t)t.lanes;
            const float span = (float)(t.frames - t.start) + 0.5f;
            std::vector<Crossover> together (lanes), single (lanes);
            std::vector<std::vector<float>> x (lanes);
            std::vector<std::array<float, 4>> expected (lanes), got (lanes);
            for (std::size_t l = 0; l < lanes; ++l)
            {
                const float shift = t.mixedSplits ? 1.0f + 0.1f * (float)l : 1.0f;
                const std::array<float, 3> splits{500 * shift, 2000 * shift, 8000 * shift};
                const int count = t.mixedSplits && l % 3 == 2 ? 2 : 3;
                together[l].prepare (splits.data(), count, 44100.0 + 100.0 * (double)l);
                single[l].prepare (splits.data(), count, 44100.0 + 100.0 * (double)l);
                x[l] = noise ((std::size_t)t.frames, 7u + 3u * (std::uint32_t)l);
                expected[l] = {0.25f * (float)l, 0.0f, 1.0f, 0.0f}; // sums add to what is there
                got[l] = expected[l];
                float bands[4] = {};
                for (int i = 0; i < t.frames; ++i)
                {
                    single[l].process (x[l][(std::size_t)i], bands);
                    if (i >= t.start)
                        for (std::size_t b = 0; b < 4; ++b)
                            expected[l][b] += bands[b] * bands[b] / span;
                }
            }
            std::vector<Crossover*> splitters;
            std::vector<const float*> at;
            for (std::size_t l = 0; l < lanes; ++l)
            {
                splitters.push_back (&together[l]);
                at.push_back (x[l].data());
            }
            addBandEnergiesTogether (splitters.data(), at.data(), t.lanes, t.start, t.frames, span,
                                     got.data(), width);
            for (std::size_t l = 0; l < lanes; ++l)
            {
                for (std::size_t b = 0; b < 4; ++b)
                    ASSERT_EQ (got[l][b], expected[l][b]) << t.lanes << " lanes, " << width << " wide, lane "
                                                          << l << ", band " << b << ", start " << t.start;
                for (std::size_t k = 0; k < single[l].splits.size(); ++k)
                    EXPECT_EQ (together[l].splits[k].state, single[l].splits[k].state) << "lane " << l;
                for (std::size_t k = 0; k < single[l].allpasses.size(); ++k)
                    for (std::size_t j = 0; j < single[l].allpasses[k].size(); ++j)
                        EXPECT_EQ (together[l].allpasses[k][j].state, single[l].allpasses[k][j].state)
                            << "lane " << l;
            }
        }
}

// Runs of no frames leave lanes and states alone.
TEST (CrossoverLanesEmptyRun, LeavesLanesAndStatesAlone)
{
    const std::array<float, 3> splits{500, 2000, 8000};
    std::array<Crossover, 2> c;
    for (auto& s : c)
    {
        s.prepare (splits.data(), 3, 48000);
        s.splits[1].state[2] = 0.5f;
    }
    std::array<Crossover*, 2> splitters{&c[0], &c[1]};
    float a = 1.0f, b = 2.0f;
    std::array<float*, 2> lanes{&a, &b};
    const std::array<std::array<float, 4>, 2> offsets{};
    addBandOffsetsTogether (splitters.data(), lanes.data(), 2, 0, offsets.data());
    EXPECT_EQ (a, 1.0f);
    EXPECT_EQ (b, 2.0f);
    EXPECT_EQ (c[1].splits[1].state[2], 0.5f);
}
// The decay-shaping pass gives the same bits in every kernel: the SSE2 one, four lanes in the AVX
// encoding and eight per AVX register (the decay shaper's own tests hold the fitting kernel to the
// one-lane loop). Lane counts around the register widths, a blend shorter and longer than the run.
TEST (CrossoverLanesShaping, EveryKernelGivesTheSameBits)
{
    struct Case
    {
        int lanes, frames, blendFrames;
    };
    const Case cases[] = {{1, 5, 0}, {3, 64, 10}, {4, 130, 200}, {5, 67, 0}, {8, 200, 30}, {11, 97, 97}};
    for (const auto& t : cases)
    {
        const auto lanes = (std::size_t)t.lanes;
        std::vector<std::vector<float>> result[2];
        std::vector<std::array<float, 4>> powers[2];
        std::vector<Crossover> splitters[2];
        const auto wet = noise ((std::size_t)t.blendFrames + 1, 5),
                   dry = noise ((std::size_t)t.blendFrames + 1, 6);
        const BandBlend blend{wet.data(), dry.data(), t.blendFrames};
        for (const int width : {sse2LaneGroup, 4, 8})
        {
            const int run = width == sse2LaneGroup ? 0 : 1;
            splitters[run].assign (lanes, Crossover{});
            result[run].clear();
            powers[run].assign (lanes, {0.5f, 0.25f, 0.0f, 1.0f});
            std::vector<std::array<float, 4>> weights;
            std::vector<Crossover*> at;
            std::vector<float*> buffers;
            for (std::size_t l = 0; l < lanes; ++l)
            {
                const std::array<float, 3> splits{300.0f + 40.0f * (float)l, 2500.0f,
                                                  9000.0f - 100.0f * (float)l};
                splitters[run][l].prepare (splits.data(), 3, 48000);
                result[run].push_back (noise ((std::size_t)t.frames, 100 + (std::uint32_t)l));
                weights.push_back ({-0.5f + 0.1f * (float)l, 0.25f, -0.125f, 0.75f - 0.05f * (float)l});
            }
            for (std::size_t l = 0; l < lanes; ++l)
            {
                at.push_back (&splitters[run][l]);
                buffers.push_back (result[run][l].data());
            }
            shapeBandsTogether (at.data(), buffers.data(), t.lanes, t.frames, weights.data(),
                                powers[run].data(), 0.01f, blend, width);
            if (run == 0)
                continue;
            for (std::size_t l = 0; l < lanes; ++l)
            {
                ASSERT_EQ (result[1][l], result[0][l])
                    << t.lanes << " lanes, width " << width << ", lane " << l;
                ASSERT_EQ (powers[1][l], powers[0][l])
                    << t.lanes << " lanes, width " << width << ", lane " << l;
                ASSERT_EQ (splitters[1][l].splits[2].state, splitters[0][l].splits[2].state) << "lane " << l;
            }
        }
    }
}
} // namespace
} // namespace halvek::sampler
