// The side-by-side split and the grid mix of a natural slot's channels equal, to the bit, the plain
// form written here: each channel alone, filter section after section over a block buffer, gains
// interpolated frame by frame. The fused split and mix equal it within rounding.
#include "sampler/render/SlotParts.h"
#include "sampler/dsp/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace halvek::sampler::testing
{
namespace
{
// One block of sections in transposed direct form II, as a block buffer holds the signal between
// two sections (in single precision), with the history flushed at the block's end.
template <typename State>
void plainSections (const Biquad* k, int sections, const float* in, float* out, int n, State* state)
{
    for (int s = 0; s < sections; ++s)
    {
        const auto& c = k[s];
        State z1 = state[2 * s], z2 = state[2 * s + 1];
        const float* x = s == 0 ? in : out;
        for (int i = 0; i < n; ++i)
        {
            const State v = (State)x[i];
            const State y = (State)c[0] * v + z1;
            z1 = (State)c[1] * v - (State)c[3] * y + z2;
            z2 = (State)c[2] * v - (State)c[4] * y;
            out[i] = (float)y;
        }
        state[2 * s] = (State)((z1 + (State)1e-20) - (State)1e-20);
        state[2 * s + 1] = z2;
    }
}

struct Channel
{
    std::vector<float> in, lowpass, band;
    std::array<float, 4> splitState{};
    std::array<double, 8> bandState{};
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b, int n)
{
    return std::memcmp (a.data(), b.data(), (std::size_t)n * sizeof (float)) == 0;
}

double largestDifference (const std::vector<float>& a, const std::vector<float>& b, int n)
{
    double d = 0.0;
    for (std::size_t i = 0; i < (std::size_t)n; ++i)
        d = std::max (d, std::abs ((double)a[i] - (double)b[i]));
    return d;
}

// A fused kernel's parts may differ from the plain form's by this share of the input's scale (about
// -110 dB): single-precision rounding once per product and sum instead of twice, carried by the
// sections' recursions.
constexpr double fusedError = 3e-6;

// The designed band with its gain spread over the sections and a zero moved off half the rate: a
// band the kernels run by their general sections.
Bandpass spreadBand (const Bandpass& designed)
{
    Bandpass spread = designed;
    const double share = std::pow (designed[0][0], 0.25);
    for (auto& section : spread)
        section = {share, 0.0, -share, section[3], section[4]};
    spread[2][1] = 0.25 * share;
    return spread;
}

// The filters the split tests run: the split's low-pass, the designed band (zeros at 0 and half
// the rate, its gain in the first section, which the kernels run with fewer operations) and the
// spread one, run by the general sections.
struct TestFilters
{
    SplitLowpass split = designSplitLowpass (1500.0f, 48000.0);
    Bandpass designed = []
    {
        Bandpass b{};
        designBandpass (b, 60.0, 116.0, 48000.0);
        return b;
    }();
    Bandpass spread = spreadBand (designed);
};

TEST (SlotPartsTest, ChannelsSplitSideBySideEqualEachChannelFilteredAlone)
{
    const TestFilters filters;
    const auto& [split, designed, spread] = filters;
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    // Channel counts around the four-lane groups, block lengths with and without a partial group of
    // frames, without the band and with either, with the SSE2 kernel, the unfused AVX one, the
    // fused one and the widest one this processor runs (fused where it has FMA, with thirty-two
    // registers where it has AVX-512); three blocks each so the histories carry.
    const bool fusedRuns = cpuFeatures().avx && cpuFeatures().fma;
    for (const auto kernel : {SplitKernel::sse2, SplitKernel::avx, SplitKernel::fma, SplitKernel::widest})
        for (const Bandpass* bandDesign : std::array<const Bandpass*, 3>{nullptr, &designed, &spread})
            for (const int count : {1, 3, 4, 5, 8, 9, 16})
                for (const int frames : {1, 3, 4, 7, 64, 509, 512})
                {
                    const bool withBand = bandDesign != nullptr;
                    const Bandpass& band = withBand ? *bandDesign : designed;
                    std::vector<Channel> fast ((std::size_t)count), plain ((std::size_t)count);
                    for (int block = 0; block < 3; ++block)
                    {
                        std::vector<SlotChannelSplit> lanes;
                        for (int c = 0; c < count; ++c)
                        {
                            auto& f = fast[(std::size_t)c];
                            auto& p = plain[(std::size_t)c];
                            f.in.resize ((std::size_t)frames);
                            for (auto& x : f.in)
                                x = noise (random) * (1.0f + (float)c);
                            f.in[0] = block == 1 ? 1.0f : f.in[0]; // an impulse rings on into the next block
                            p.in = f.in;
                            for (auto* ch : {&f, &p})
                            {
                                ch->lowpass.assign ((std::size_t)frames, -1.0f);
                                ch->band.assign ((std::size_t)frames, -1.0f);
                            }
                            lanes.push_back (
                                {f.in.data(), f.lowpass.data(), f.band.data(), &f.splitState, &f.bandState});
                            plainSections (split.data(), 2, p.in.data(), p.lowpass.data(), frames,
                                           p.splitState.data());
                            if (withBand)
                                plainSections (band.data(), 4, p.lowpass.data(), p.band.data(), frames,
                                               p.bandState.data());
                        }
                        splitSlotChannels (split, withBand ? &band : nullptr, lanes.data(), count, frames,
                                           kernel);
                        for (int c = 0; c < count; ++c)
                        {
                            const auto& f = fast[(std::size_t)c];
                            const auto& p = plain[(std::size_t)c];
                            const auto where = ::testing::Message()
                                               << "kernel " << (int)kernel << ", band "
                                               << (bandDesign == &spread ? "spread"
                                                   : withBand            ? "designed"
                                                                         : "none")
                                               << ", " << count << " channels, " << frames
                                               << " frames, block " << block << ", channel " << c;
                            if (!withBand)
                                ASSERT_EQ (f.band, std::vector<float> ((std::size_t)frames, -1.0f)) << where;
                            if ((kernel == SplitKernel::widest || kernel == SplitKernel::fma) && fusedRuns)
                            {
                                // Against the channel's noise scale: a part may be near silent
                                // where the others carry the signal. The histories show in the next
                                // blocks.
                                const double bound = fusedError * (1.0 + c);
                                ASSERT_LE (largestDifference (f.lowpass, p.lowpass, frames), bound) << where;
                                if (withBand)
                                    ASSERT_LE (largestDifference (f.band, p.band, frames), bound) << where;
                                continue;
                            }
                            ASSERT_TRUE (sameBits (f.lowpass, p.lowpass, frames)) << where;
                            if (withBand)
                                ASSERT_TRUE (sameBits (f.band, p.band, frames)) << where;
                            ASSERT_EQ (std::memcmp (&f.splitState, &p.splitState, sizeof (f.splitState)), 0)
                                << where;
                            ASSERT_EQ (std::memcmp (&f.bandState, &p.bandState, sizeof (f.bandState)), 0)
                                << where;
                        }
                    }
                }
}

// Where the processor has AVX-512, the widest split (with the band, eight channels' band sections
// in one 512-bit register, a last four or fewer in a quad of 256-bit ones; without it, pairs of
// quads in thirty-two 256-bit registers) makes the same fused operations as the sixteen-register
// kernel and so gives its outputs and histories to the bit: every lane of every octet and quad,
// with the designed band and the spread one, whatever the channel count and block length.
TEST (SlotPartsTest, WidestSplitEqualsTheSixteenRegisterFusedOneToTheBit)
{
    if (!(cpuFeatures().avx512 && cpuFeatures().avx && cpuFeatures().fma))
        GTEST_SKIP() << "no AVX-512 here: the widest split is the fused one itself";
    const TestFilters filters;
    const auto& [split, designed, spread] = filters;
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    for (const Bandpass* band : std::array<const Bandpass*, 3>{nullptr, &designed, &spread})
        for (const int count : {1, 4, 5, 7, 8, 9, 12, 13, 16, 17})
            for (const int frames : {1, 3, 64, 509})
            {
                const bool withBand = band != nullptr;
                std::vector<Channel> wide ((std::size_t)count), fused ((std::size_t)count);
                for (int block = 0; block < 3; ++block)
                {
                    std::vector<SlotChannelSplit> wideLanes, fusedLanes;
                    for (int c = 0; c < count; ++c)
                    {
                        auto& w = wide[(std::size_t)c];
                        auto& f = fused[(std::size_t)c];
                        w.in.resize ((std::size_t)frames);
                        for (auto& x : w.in)
                            x = noise (random) * (1.0f + (float)c);
                        w.in[0] = block == 1 ? 1.0f : w.in[0];
                        f.in = w.in;
                        for (auto* ch : {&w, &f})
                        {
                            ch->lowpass.assign ((std::size_t)frames, 0.0f);
                            ch->band.assign ((std::size_t)frames, 0.0f);
                        }
                        wideLanes.push_back (
                            {w.in.data(), w.lowpass.data(), w.band.data(), &w.splitState, &w.bandState});
                        fusedLanes.push_back (
                            {f.in.data(), f.lowpass.data(), f.band.data(), &f.splitState, &f.bandState});
                    }
                    splitSlotChannels (split, band, wideLanes.data(), count, frames, SplitKernel::widest);
                    splitSlotChannels (split, band, fusedLanes.data(), count, frames, SplitKernel::fma);
                    for (int c = 0; c < count; ++c)
                    {
                        const auto& w = wide[(std::size_t)c];
                        const auto& f = fused[(std::size_t)c];
                        const auto where = ::testing::Message()
                                           << "band "
                                           << (band == &spread ? "spread"
                                               : withBand      ? "designed"
                                                               : "none")
                                           << ", " << count << " channels, " << frames << " frames, block "
                                           << block << ", channel " << c;
                        ASSERT_TRUE (sameBits (w.lowpass, f.lowpass, frames)) << where;
                        ASSERT_TRUE (sameBits (w.band, f.band, frames)) << where;
                        ASSERT_EQ (std::memcmp (&w.splitState, &f.splitState, sizeof (w.splitState)), 0)
                            << where;
                        ASSERT_EQ (std::memcmp (&w.bandState, &f.bandState, sizeof (w.bandState)), 0)
                            << where;
                    }
                }
            }
}

// Each kernel's parts, as the grid mix takes them from the split (one part at gain 1, the others
// at 0), have the response of the designed sections within 0.1 dB: the low-pass L (two sections),
// high = 1 - L, band = L B and low = L (1 - B) with the band-pass B (four sections), each
// section's transfer function evaluated on the unit circle from its coefficients (oracle),
// measured on sines after their transient, where the part is above -60 dB.
TEST (SlotPartsTest, PartsHaveTheDesignedResponseInEveryKernel)
{
    using Complex = std::complex<double>;
    constexpr double rate = 48000.0;
    const SplitLowpass split = designSplitLowpass (1500.0f, rate);
    Bandpass band{};
    designBandpass (band, 60.0, 116.0, rate);
    const auto response = [] (const Biquad* k, int sections, double f)
    {
        const Complex z = std::polar (1.0, -2.0 * 3.141592653589793 * f / rate); // z^-1
        Complex h = 1.0;
        for (int s = 0; s < sections; ++s)
        {
            const auto& c = k[s];
            h *= (c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z);
        }
        return h;
    };
    const std::array<double, 8> frequencies{40.0, 80.0, 100.0, 200.0, 1000.0, 1500.0, 3000.0, 8000.0};
    constexpr int block = 480, blocks = 200, settleBlocks = 100; // 48000 measured frames: whole periods
    const int count = (int)frequencies.size();
    for (const auto kernel : {SplitKernel::sse2, SplitKernel::avx, SplitKernel::fma, SplitKernel::widest})
    {
        std::vector<Channel> channels ((std::size_t)count);
        std::vector<std::array<double, 2>> sums[3]; // low, high, band: cosine and sine sums
        for (auto& part : sums)
            part.assign ((std::size_t)count, {0.0, 0.0});
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<SlotChannelSplit> lanes;
            for (int c = 0; c < count; ++c)
            {
                auto& ch = channels[(std::size_t)c];
                for (auto* v : {&ch.in, &ch.lowpass, &ch.band})
                    v->resize (block);
                for (int i = 0; i < block; ++i)
                    ch.in[(std::size_t)i] =
                        (float)(0.5 * std::sin (2.0 * 3.141592653589793 * frequencies[(std::size_t)c] *
                                                (double)(b * block + i) / rate));
                lanes.push_back (
                    {ch.in.data(), ch.lowpass.data(), ch.band.data(), &ch.splitState, &ch.bandState});
            }
            splitSlotChannels (split, &band, lanes.data(), count, block, kernel);
            if (b < settleBlocks)
                continue;
            for (int c = 0; c < count; ++c)
            {
                const auto& ch = channels[(std::size_t)c];
                for (int p = 0; p < 3; ++p)
                {
                    std::vector<SlotGainRow> alone (SlotGrid::maxPoints, SlotGainRow{});
                    for (auto& row : alone)
                        row[(std::size_t)p] = 1.0f;
                    SlotChannelMix mix;
                    mix.in = ch.in.data();
                    mix.lowpass = ch.lowpass.data();
                    mix.band = ch.band.data();
                    mix.gains = alone.data();
                    std::vector<float> part ((std::size_t)block, 0.0f);
                    mixSlotChannel (mix, part.data(), (std::int64_t)b * block, block, kernel);
                    for (int i = 0; i < block; ++i)
                    {
                        const double phase = 2.0 * 3.141592653589793 * frequencies[(std::size_t)c] *
                                             (double)(b * block + i) / rate;
                        sums[p][(std::size_t)c][0] += part[(std::size_t)i] * std::cos (phase);
                        sums[p][(std::size_t)c][1] += part[(std::size_t)i] * std::sin (phase);
                    }
                }
            }
        }
        const double measured = (double)(blocks - settleBlocks) * block;
        for (int c = 0; c < count; ++c)
        {
            const double f = frequencies[(std::size_t)c];
            const Complex l = response (split.data(), 2, f), bp = response (band.data(), 4, f);
            const std::array<Complex, 3> want{l * (1.0 - bp), 1.0 - l, l * bp};
            for (std::size_t p = 0; p < 3; ++p)
            {
                const double wantDb = 20.0 * std::log10 (std::abs (want[p]));
                if (wantDb < -60.0)
                    continue;
                const auto& s = sums[p][(std::size_t)c];
                const double gotDb = 20.0 * std::log10 (2.0 * std::hypot (s[0], s[1]) / measured / 0.5);
                EXPECT_NEAR (gotDb, wantDb, 0.1)
                    << "kernel " << (int)kernel << ", " << f << " Hz, part " << p;
            }
        }
    }
}

TEST (SlotPartsTest, GridMixEqualsTheGainsInterpolatedFrameByFrame)
{
    const bool fusedRuns = cpuFeatures().avx && cpuFeatures().fma;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    struct Case
    {
        bool played, band;
        int fadeFrames;
        std::int64_t first;
        int frames;
        bool held = false; // one gain row at every grid point: the mix runs the block at once
    };
    const Case cases[] = {
        {true, true, -1, 0, 512},         {true, true, -1, 37, 475},
        {true, false, -1, 5, 3},          {true, false, -1, 64, 512},
        {false, false, -1, 1, 511},       {false, false, -1, 31, 2},
        {true, true, 96, 1000, 96},       {true, false, 40, 17, 40},
        {false, false, 96, 250, 96},      {true, true, 7, 3, 7},
        {true, true, -1, 95, 1},          {false, false, 3, 0, 3},
        {true, true, -1, 37, 475, true},  {true, false, 40, 17, 40, true},
        {false, false, -1, 1, 511, true}, {true, true, 96, 1000, 96, true},
        {true, true, -1, 95, 1, true},
    };
    for (const auto& c : cases)
    {
        const auto n = (std::size_t)c.frames;
        std::vector<float> in (n), lowpass (n), band (n), out (n), expected (n);
        for (auto* v : {&in, &lowpass, &band, &out})
            for (auto& x : *v)
                x = value (random);
        expected = out;
        const SlotGrid grid (c.first, c.frames);
        std::vector<SlotGainRow> gains ((std::size_t)grid.points);
        for (auto& row : gains)
            for (auto& g : row)
                g = value (random) + 1.0f;
        if (c.held)
            std::fill (gains.begin(), gains.end(), gains.front());

        // The plain form: a and b the grid points either side of each frame.
        for (int i = 0; i < c.frames; ++i)
        {
            const std::int64_t at = c.first + i;
            const std::int64_t p = (at - grid.gridStart) / SlotGrid::step;
            const auto& a = gains[(std::size_t)p];
            const auto& b = gains[(std::size_t)p + 1];
            const float f = (float)(at - (grid.gridStart + p * SlotGrid::step)) / (float)SlotGrid::step;
            const float fade = c.fadeFrames >= 0 ? (float)(c.fadeFrames - i) / 96.0f : 1.0f;
            const auto k = (std::size_t)i;
            // The parts the split's output stands for.
            const float low = c.band ? lowpass[k] - band[k] : lowpass[k];
            const float high = in[k] - lowpass[k];
            if (c.played)
                expected[k] += fade * ((a[0] + (b[0] - a[0]) * f) * low + (a[1] + (b[1] - a[1]) * f) * high +
                                       (c.band ? (a[2] + (b[2] - a[2]) * f) * band[k] : 0.0f));
            else
                expected[k] += fade * (a[0] + (b[0] - a[0]) * f) * in[k];
        }

        SlotChannelMix mix;
        mix.in = in.data();
        if (c.played)
        {
            mix.lowpass = lowpass.data();
            mix.band = c.band ? band.data() : nullptr;
        }
        mix.gains = gains.data();
        mix.fadeFrames = c.fadeFrames;
        mix.fadeLength = 96;
        for (const auto kernel : {SplitKernel::sse2, SplitKernel::avx, SplitKernel::fma, SplitKernel::widest})
        {
            auto mixed = out;
            mixSlotChannel (mix, mixed.data(), c.first, c.frames, kernel);
            const auto where = ::testing::Message()
                               << "played " << c.played << ", band " << c.band << ", fade " << c.fadeFrames
                               << ", first " << c.first << ", held " << c.held << ", kernel " << (int)kernel;
            // Values reach about 7 (three parts at gains up to 2, and what was there): a few units in
            // the last place of that where the products are fused.
            if ((kernel == SplitKernel::widest || kernel == SplitKernel::fma) && fusedRuns)
                EXPECT_LE (largestDifference (mixed, expected, c.frames), 4e-6) << where;
            else
                EXPECT_TRUE (sameBits (mixed, expected, c.frames)) << where;
        }
    }
}

TEST (SlotPartsTest, SplitAndMixInOnePassEqualsTheSplitThenEachChannelsMix)
{
    const TestFilters filters;
    const auto& [split, designed, spread] = filters;
    std::mt19937 random (13);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    // Where the gains hold: nowhere, at every grid point, over every other grid interval (which
    // meets intervals where they move, eight frames at a time, off the grid), or so but for the last
    // channel, whose gains move throughout.
    enum class Held
    {
        none,
        all,
        alternate,
        alternateButLast,
    };
    struct Case
    {
        int count;
        std::int64_t first; // slot frame of the first block
        int frames;         // every block's length
        int fadeFrames;     // at the first block, -1 for none
        Held held;
        bool band = true;
    };
    using enum Held;
    // Channel counts from a lone quad to two octets and a quad, lengths with and without a last
    // part of eight frames (and shorter than one), blocks starting on and off the grid and past
    // several points, with and without a steal fade, gains moving, held and held in part.
    const Case cases[] = {
        {8, 0, 512, -1, none},
        {8, 37, 475, -1, none},
        {8, 5, 3, -1, none},
        {8, 31, 9, -1, none},
        {5, 0, 512, -1, none},
        {6, 13, 509, 600, none},
        {7, 64, 64, -1, all},
        {8, 1000, 96, 200, none},
        {8, 3, 7, 20, all},
        {9, 45, 100, -1, none},
        {12, 32, 511, -1, none},
        {16, 0, 512, -1, all},
        {4, 17, 509, -1, none},
        {3, 2, 65, 90, none},
        {13, 9, 257, 700, none},
        {8, 0, 512, -1, none, false},
        {5, 7, 509, 300, none, false},
        {8, 37, 475, -1, alternate},
        {6, 13, 509, 600, alternate},
        {13, 3, 257, -1, alternate},
        {7, 4, 300, -1, alternate, false},
        {8, 37, 475, -1, alternateButLast},
        {5, 13, 509, -1, alternateButLast, false},
    };
    // Every kernel: the widest runs the one pass where the processor has AVX-512, the others (and
    // the widest elsewhere) the split and then the mixes.
    for (const auto kernel : {SplitKernel::sse2, SplitKernel::avx, SplitKernel::fma, SplitKernel::widest})
        for (const Bandpass* bandDesign : std::array<const Bandpass*, 2>{&designed, &spread})
            for (const auto& c : cases)
            {
                const auto n = (std::size_t)c.frames;
                std::vector<Channel> fast ((std::size_t)c.count), plain ((std::size_t)c.count);
                std::vector<std::vector<float>> fastStems ((std::size_t)c.count),
                    plainStems ((std::size_t)c.count);
                const Bandpass* band = c.band ? bandDesign : nullptr;
                std::int64_t first = c.first;
                int fadeFrames = c.fadeFrames;
                for (int block = 0; block < 3; ++block, first += c.frames)
                {
                    // Each channel its own input, its own gains and a stem that holds something already,
                    // so that a part mixed from the wrong lane, frame or grid point shows.
                    const SlotGrid grid (first, c.frames);
                    std::vector<std::vector<SlotGainRow>> gains ((std::size_t)c.count);
                    std::vector<SlotChannelSplit> fastLanes, plainLanes;
                    std::vector<SlotChannelOut> outs;
                    for (int l = 0; l < c.count; ++l)
                    {
                        auto& f = fast[(std::size_t)l];
                        auto& p = plain[(std::size_t)l];
                        f.in.resize (n);
                        for (auto& x : f.in)
                            x = noise (random) * (1.0f + (float)l);
                        p.in = f.in;
                        for (auto* ch : {&f, &p})
                        {
                            ch->lowpass.assign (n, -1.0f);
                            ch->band.assign (n, -1.0f);
                        }
                        auto& rows = gains[(std::size_t)l];
                        rows.resize ((std::size_t)grid.points);
                        for (auto& row : rows)
                            for (auto& g : row)
                                g = value (random) + 1.0f;
                        if (c.held == all)
                            std::fill (rows.begin(), rows.end(), rows.front());
                        else if (c.held == alternate || (c.held == alternateButLast && l + 1 < c.count))
                            for (std::size_t q = 1; q < rows.size(); q += 2)
                                rows[q] = rows[q - 1];
                        auto& fs = fastStems[(std::size_t)l];
                        fs.resize (n);
                        for (auto& x : fs)
                            x = value (random);
                        plainStems[(std::size_t)l] = fs;
                        fastLanes.push_back (
                            {f.in.data(), f.lowpass.data(), f.band.data(), &f.splitState, &f.bandState});
                        plainLanes.push_back (
                            {p.in.data(), p.lowpass.data(), p.band.data(), &p.splitState, &p.bandState});
                        outs.push_back ({fs.data(), rows.data()});
                    }
                    splitAndMixSlotChannels (split, band, fastLanes.data(), outs.data(), c.count, first,
                                             c.frames, fadeFrames, 96, kernel);
                    splitSlotChannels (split, band, plainLanes.data(), c.count, c.frames, kernel);
                    for (int l = 0; l < c.count; ++l)
                    {
                        const auto& p = plain[(std::size_t)l];
                        SlotChannelMix mix;
                        mix.in = p.in.data();
                        mix.lowpass = p.lowpass.data();
                        mix.band = band != nullptr ? p.band.data() : nullptr;
                        mix.gains = gains[(std::size_t)l].data();
                        mix.fadeFrames = fadeFrames;
                        mix.fadeLength = 96;
                        mixSlotChannel (mix, plainStems[(std::size_t)l].data(), first, c.frames, kernel);
                    }
                    for (int l = 0; l < c.count; ++l)
                    {
                        const auto where =
                            ::testing::Message()
                            << c.count << " channels, first " << first << ", frames " << c.frames << ", fade "
                            << fadeFrames << ", held " << (int)c.held << ", band "
                            << (band == nullptr     ? "none"
                                : band == &designed ? "designed"
                                                    : "spread")
                            << ", block " << block << ", channel " << l << ", kernel " << (int)kernel;
                        EXPECT_TRUE (
                            sameBits (fastStems[(std::size_t)l], plainStems[(std::size_t)l], c.frames))
                            << where;
                        EXPECT_EQ (fast[(std::size_t)l].splitState, plain[(std::size_t)l].splitState)
                            << where;
                        EXPECT_EQ (fast[(std::size_t)l].bandState, plain[(std::size_t)l].bandState) << where;
                    }
                    if (fadeFrames >= 0)
                        fadeFrames = std::max (0, fadeFrames - c.frames);
                }
            }
}

TEST (SlotPartsTest, GridCoversEveryFrameOfTheBlock)
{
    struct Case
    {
        std::int64_t first;
        int frames;
        std::int64_t gridStart;
        int points;
    };
    const Case cases[] = {
        {0, 512, 0, 17}, {31, 512, 0, 18}, {32, 1, 32, 2}, {33, 31, 32, 2}, {33, 32, 32, 3}};
    for (const auto& c : cases)
    {
        const SlotGrid grid (c.first, c.frames);
        EXPECT_EQ (grid.gridStart, c.gridStart) << c.first;
        EXPECT_EQ (grid.points, c.points) << c.first << " " << c.frames;
        EXPECT_LE (grid.points, SlotGrid::maxPoints);
    }
}
} // namespace
} // namespace halvek::sampler::testing
