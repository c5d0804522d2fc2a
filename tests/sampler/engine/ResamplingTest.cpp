// Interpolation tables, the table chooser, and resampled reading across head and stream: edge
// cases of the routine, and sines read at each quality against the analytic signal.
#include "sampler/engine/ResampleAvx512.h"
#include "sampler/engine/SampleCursor.h"
#include "sampler/engine/SincTable.h"

#include "tests/sampler/engine/FloatSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace halvek::sampler
{
namespace
{
using std::numbers::pi;

using testing::floatSample;

// Every quality's set, each built here on first use.
const std::array<SincTableList, resamplingQualities>& everyResamplingSet()
{
    // The calls are made for their effect alone: `sincTables()` is returned only after every set
    // has been asked for, so the tests below never find one unbuilt.
    for (int q = 0; q < resamplingQualities; ++q)
        (void)sincTableSet (q);
    return sincTables();
}

// Frame i holds i + 1, so a zero in an output can only be silence and never frame 0. `ramp (12)`
// runs from 1 to 12, and a read at position 10 starts with 11.
std::vector<float> ramp (int frames)
{
    std::vector<float> v ((std::size_t)frames);
    std::iota (v.begin(), v.end(), 1.0f);
    return v;
}

// The loop takes in row `phases` itself, one past the last fraction, which every table must hold
// too. A sum of one keeps a constant signal at its level at whatever fraction it is read.
TEST (SincTableTest, EveryPhaseOfEveryTableSumsToOne)
{
    for (const auto& list : everyResamplingSet())
        for (const auto& table : list)
            for (int j = 0; j <= SincTable::phases; ++j)
            {
                const float* row = table->row (j);
                double sum = 0.0;
                for (int k = 0; k < table->width(); ++k)
                    sum += row[k];
                ASSERT_NEAR (sum, 1.0, 1e-5) << "half-width " << table->halfWidth << " phase " << j;
            }
}

// Tables built one after another share their window; each must still be the normalised
// Kaiser-windowed sinc of its own cutoff, computed here with the library's Bessel function.
TEST (SincTableTest, TapsAreTheNormalisedKaiserWindowedSincOfTheirCutoff)
{
    // Half-width 8 comes back after 4, so a window kept from the table before and used for the
    // wrong width would show in either direction.
    for (const int h : {8, 4, 8})
        for (const double cutoff : {0.97, 0.5, 0.25})
        {
            const SincTable table (h, cutoff, kaiserParameter);
            const double i0 = std::cyl_bessel_i (0.0, kaiserParameter);
            // Both ends, their neighbours and the two phases about the middle. Row 512 is the
            // position a whole frame on, where the weight has moved from tap h - 1 to tap h.
            for (const int j : {0, 1, 255, 256, 511, 512})
            {
                std::vector<double> taps;
                double sum = 0.0;
                for (int k = 0; k < 2 * h; ++k)
                {
                    // Distance from the read position to tap k, which lies k - h + 1 frames from
                    // the position's whole frame. With h = 8, tap 7 is the frame itself and tap 15
                    // is eight frames on; at phase 256 those two are at 0.5 and -7.5.
                    const double t = j / 512.0 - (k - h + 1);
                    const double r = t / h;
                    // The outermost tap falls just on the window's edge: h = 8, phase 0, tap 15
                    // gives t = -8 and r = -1. Its weight is zero there, and the test on r also
                    // keeps the square root's argument from going below zero.
                    const double window =
                        std::abs (r) < 1.0
                            ? std::cyl_bessel_i (0.0, kaiserParameter * std::sqrt (1.0 - r * r)) / i0
                            : 0.0;
                    const double x = 3.141592653589793 * cutoff * t;
                    // The sinc's limit at t = 0 is 1, where the quotient would be 0 / 0. Comparing
                    // with zero exactly is sound because j / 512 is a binary fraction without
                    // rounding. The factor `cutoff` cancels when the taps are divided by their
                    // sum.
                    taps.push_back (window * (t == 0.0 ? 1.0 : std::sin (x) / x) * cutoff);
                    sum += taps.back();
                }
                for (int k = 0; k < 2 * h; ++k)
                    ASSERT_NEAR (table.row (j)[k], taps[(std::size_t)k] / sum, 1e-6)
                        << "h " << h << " cutoff " << cutoff << " phase " << j << " tap " << k;
            }
        }
}

TEST (SincTableTest, SetsHaveTheirWidthsCountsAndShapes)
{
    const auto& sets = everyResamplingSet();
    EXPECT_EQ (sets[0].size(), 1u);
    EXPECT_EQ (sets[0][0]->halfWidth, 2);
    // The loop starts at quality 1, since quality 0 has a single table and is checked above.
    const std::array<int, 4> widths{2, 8, 16, 32};
    for (std::size_t q = 1; q < 4; ++q)
    {
        ASSERT_EQ (sets[q].size(), 34u);
        EXPECT_EQ (sets[q][0]->halfWidth, widths[q]);
        EXPECT_NEAR (sets[q][0]->cutoff, 0.97, 1e-12);
        // Table 12 belongs to three semitones up (12 / 48 of an octave) and table 13 to four, so
        // the spacing widens between them. The cutoffs are about 0.8157 and 0.7699, and table 33
        // ends the set two octaves up at 0.2425.
        EXPECT_NEAR (sets[q][12]->cutoff, 0.97 * std::pow (2.0, -12.0 / 48.0), 1e-12);
        EXPECT_NEAR (sets[q][13]->cutoff, 0.97 * std::pow (2.0, -4.0 / 12.0), 1e-12);
        EXPECT_NEAR (sets[q][33]->cutoff, 0.97 / 4.0, 1e-12);
        // Phase 0 peaks at offset 0 (tap h - 1).
        const auto* row = sets[q][0]->row (0);
        const int h = sets[q][0]->halfWidth;
        EXPECT_EQ (std::max_element (row, row + 2 * h) - row, h - 1);
    }
    const float* last = CubicWeights().row (SincTable::phases);
    EXPECT_EQ (std::vector<float> (last, last + 4), (std::vector<float>{0, 0, 1, 0}));
    // The half-width asked for is held between 1 and 32. The kernel buffers in the tests below
    // count on that upper limit, with 64 floats for each output frame.
    EXPECT_EQ (SincTable (40, 0.5, 8.6).halfWidth, 32);
    EXPECT_EQ (SincTable (0, 0.5, 8.6).halfWidth, 1);
}

TEST (SincTableTest, ChooserMapsRatiosToTables)
{
    const auto& list = sincTableSet (2);
    const struct
    {
        // Source frames stepped over for each output frame, as a cursor's speed.
        double ratio;
        // Place in the set of the table expected. Ratios up to 1 take the first table and those
        // beyond 4 stay on the last. Just above three semitones the choice goes up, not to the
        // nearest: at 3.01 the ratio is 1.1899 and 0.97 / 1.1899 = 0.8152, which table 12 (0.8157)
        // exceeds and table 13 does not.
        std::size_t index;
    } cases[] = {{1.0, 0},  {0.5, 0},  {std::pow (2.0, 3.0 / 12.0), 12}, {std::pow (2.0, 3.01 / 12.0), 13},
                 {4.0, 33}, {8.0, 33}, {std::pow (2.0, 0.25 / 12.0), 1}};
    // Compares addresses, so the chooser must hand back the set's own table, not one equal to it.
    for (const auto& c : cases)
        EXPECT_EQ (chooseSincTable (list, c.ratio), list[c.index].get()) << c.ratio;
    EXPECT_EQ (chooseSincTable (sincTableSet (0), 3.0), sincTableSet (0)[0].get());
}

TEST (ResampledReadingTest, PlainCopyStopsAtTheEndAndAdvancesByTheFullCount)
{
    const auto sample = floatSample ({ramp (12)});
    // Speed 1 at a whole position is copied without interpolation, which is why neither a table
    // nor scratch is given. Two of the twelve frames are left at position 10: the return value
    // counts those two, the other six outputs are zeroed, and the position still moves by all
    // eight.
    SampleCursor cursor{&sample, nullptr, 1.0, 10.0};
    std::vector<float> out (8, -1.0f);
    float* outputs[] = {out.data()};
    EXPECT_EQ (renderResampled (cursor, outputs, 8, nullptr, nullptr), 2);
    EXPECT_EQ (out, (std::vector<float>{11, 12, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ (cursor.position, 18.0);

    // The cursor now stands at 18, past the end. Such a read clears the outputs, returns 0 and
    // leaves the position where it is.
    std::fill (out.begin(), out.end(), -1.0f);
    EXPECT_EQ (renderResampled (cursor, outputs, 8, nullptr, nullptr), 0);
    EXPECT_EQ (out, std::vector<float> (8, 0.0f));
    EXPECT_EQ (cursor.position, 18.0);

    // A cursor without a sample produces nothing.
    SampleCursor none;
    EXPECT_EQ (renderResampled (none, outputs, 8, nullptr, nullptr), 0);
}

TEST (ResampledReadingTest, CursorBeforeTheStartOrWithoutATableReadsSafely)
{
    const auto sample = floatSample ({ramp (12)});
    std::vector<float> out (8, -1.0f);
    float* outputs[] = {out.data()};
    // Outputs before frame 0 are silent but count as produced, so all eight are returned. Only the
    // end of the sample shortens the count.
    SampleCursor early{&sample, nullptr, 1.0, -3.0};
    EXPECT_EQ (renderResampled (early, outputs, 8, nullptr, nullptr), 8);
    EXPECT_EQ (out, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));

    // No table on the interpolating path: the cubic weights, exact on whole frames.
    std::vector<float> scratch (64);
    SampleCursor untabled{&sample, nullptr, 0.5, 2.0};
    EXPECT_EQ (renderResampled (untabled, outputs, 4, scratch.data(), nullptr), 4);
    EXPECT_FLOAT_EQ (out[0], 3.0f);
    // Position 2.5 lies halfway between the values 3 and 4, and the cubic weights keep a straight
    // line straight.
    EXPECT_FLOAT_EQ (out[1], 3.5f);
    EXPECT_FLOAT_EQ (out[2], 4.0f);
}

TEST (ResampledReadingTest, FramesPastTheHeadReadAsSilenceWithoutAStream)
{
    // The sample is 200 frames long but only its first 100 are in the head. The read from 90
    // therefore gives 91 to 100 and then ten zeros, and still returns 20, because the count goes
    // by the sample's length and not by the head's.
    const auto sample = floatSample ({ramp (200)}, 100);
    SampleCursor cursor{&sample, nullptr, 1.0, 90.0};
    std::vector<float> out (20, -1.0f);
    float* outputs[] = {out.data()};
    EXPECT_EQ (renderResampled (cursor, outputs, 20, nullptr, nullptr), 20);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out[(std::size_t)i], 91.0f + i);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ (out[(std::size_t)i], 0.0f);
}

TEST (ResampledReadingTest, InterpolatedReadsAreExactOnWholeFramesAndSeeSilenceBeforeTheStart)
{
    const auto sample = floatSample ({ramp (64), ramp (64)});
    const auto* table = sincTableSet (2)[0].get();
    std::vector<float> left (8), right (8), scratch (4096);
    float* outputs[] = {left.data(), right.data()};

    // Speed 1 at a fractional position takes the interpolating path; speed 0.5 from 20.0 hits
    // whole frames at every other output, where the table reproduces the frame.
    SampleCursor half{&sample, table, 0.5, 20.0};
    EXPECT_EQ (renderResampled (half, outputs, 8, scratch.data(), nullptr), 8);
    // Even outputs fall on frames 20, 21, 22 and 23, whose values are 21 to 24. The integer
    // division g / 2 loses nothing, as g is even.
    for (int g = 0; g < 8; g += 2)
        EXPECT_NEAR (left[(std::size_t)g], 21.0f + g / 2, 1e-4f);
    // Both channels hold the same ramp and share each frame's kernel, so they must agree exactly.
    EXPECT_EQ (left, right);
    EXPECT_DOUBLE_EQ (half.position, 24.0);

    // Near the start the taps before frame 0 read zeros: the same as a sample led by real zeros.
    std::vector<float> padded (40, 0.0f);
    const auto body = ramp (64);
    padded.insert (padded.end(), body.begin(), body.end());
    const auto led = floatSample ({padded, padded});
    // Forty zeros are more than this table's 16-frame half-width reaches back. Both positions are
    // exact in binary and have the same fraction, so the two reads use the same weights and can be
    // compared for equality.
    SampleCursor start{&sample, table, 1.0, 0.25}, startLed{&led, table, 1.0, 40.25};
    std::vector<float> ledLeft (8), ledRight (8);
    float* ledOutputs[] = {ledLeft.data(), ledRight.data()};
    EXPECT_EQ (renderResampled (start, outputs, 8, scratch.data(), nullptr), 8);
    renderResampled (startLed, ledOutputs, 8, scratch.data(), nullptr);
    EXPECT_EQ (left, ledLeft);

    // Past the end: the count stops at the last frame inside.
    SampleCursor end{&sample, table, 1.0, 60.5};
    // The outputs lie at 60.5, 61.5, 62.5 and 63.5, all below the length of 64; the fifth, at
    // 64.5, is outside.
    EXPECT_EQ (renderResampled (end, outputs, 8, scratch.data(), nullptr), 4);
    // The taps about 64.5 would still touch frames of the ramp, but an output past the end is
    // plain silence and not the filter's tail.
    EXPECT_EQ (left[4], 0.0f);
    EXPECT_EQ (left[7], 0.0f);
    EXPECT_DOUBLE_EQ (end.position, 68.5);
}

TEST (ResampledReadingTest, SharedKernelCacheGivesTheUncachedValues)
{
    std::vector<float> noise (4096);
    std::uint32_t state = 1;
    for (auto& v : noise)
    {
        state = state * 1664525u + 1013904223u;
        // The state wraps modulo 2^32, so the quotient is in [0, 1) and the value in [-0.5, 0.5),
        // the same sequence on each run. The first state is 1015568748, which gives about -0.2635.
        v = (float)((double)state / 4294967296.0 - 0.5);
    }
    const auto a = floatSample ({noise});
    // Other samples under the same kernels: the cache may share weights between the two cursors,
    // but nothing that depends on what they read.
    const auto b = floatSample ({std::vector<float> (noise.rbegin(), noise.rend())});
    const auto* table = sincTableSet (3)[5].get();
    constexpr int count = 256;
    // Tables of quality 3 have half-width 32, hence 64 weights for each output frame.
    std::vector<float> kernels ((std::size_t)count * 64), scratch (8192);
    KernelCache cache{kernels.data(), count};

    std::vector<float> cachedA (count), cachedB (count), plainA (count), plainB (count);
    SampleCursor ca{&a, table, 1.2345, 100.3}, cb{&b, table, 1.2345, 100.3};
    // Copied before any read, since rendering moves the cursor it is given.
    SampleCursor pa = ca, pb = cb;
    float* oa[] = {cachedA.data()};
    float* ob[] = {cachedB.data()};
    renderResampled (ca, oa, count, scratch.data(), &cache);
    kernels[5] = 1234.0f; // the second cursor must reuse the kernels, so it sees this mark
    const auto marked = cache.kernels[5];
    renderResampled (cb, ob, count, scratch.data(), &cache);
    // A read that had made the kernels again would have written over the mark.
    EXPECT_EQ (cache.kernels[5], marked);
    kernels[5] = 0.0f;
    cache.position = -1.0; // force a rebuild for the comparison below
    // The assignment puts the cursor back at its start and passes it on in one step. This read
    // replaces the output spoilt by the marked kernel.
    renderResampled (cb = SampleCursor{&b, table, 1.2345, 100.3}, ob, count, scratch.data(), &cache);

    float* pOut[] = {plainA.data()};
    renderResampled (pa, pOut, count, scratch.data(), nullptr);
    pOut[0] = plainB.data();
    renderResampled (pb, pOut, count, scratch.data(), nullptr);
    EXPECT_EQ (cachedA, plainA);
    EXPECT_EQ (cachedB, plainB);

    // A cache too small for the count is left alone.
    KernelCache small{kernels.data(), count - 1};
    SampleCursor c{&a, table, 1.5, 3.0};
    renderResampled (c, oa, count, scratch.data(), &small);
    EXPECT_EQ (small.count, 0);
}

// Stems read together give exactly what each gives read alone, whatever their channel counts and
// lengths (a shorter take ends inside the read), with the read counts and positions of reading
// alone; cursors at another position or table, or on the plain-copy path, do not read together.
TEST (ResampledReadingTest, StemsReadTogetherEqualEachReadAlone)
{
    std::vector<float> noise (3000);
    std::uint32_t state = 7;
    for (auto& v : noise)
    {
        state = state * 1664525u + 1013904223u;
        v = (float)((double)state / 4294967296.0 - 0.5);
    }
    const std::vector<float> shorter (noise.begin(), noise.begin() + 700);
    const std::vector<float> reversed (noise.rbegin(), noise.rend());
    // Only 1000 of its 3000 frames are in the head, so at 333 frames a round this stem passes into
    // silence while its count of frames goes on.
    const auto mono = floatSample ({noise}, 1000);
    const auto stereo = floatSample ({reversed, noise});
    const auto brief = floatSample ({shorter});
    for (const int quality : {0, 1, 2, 3})
    {
        const auto* table = chooseSincTable (sincTableSet (quality), 1.37);
        for (const int count : {1, 7, 333})
        {
            const SampleCursor start[] = {
                {&mono, table, 1.37, 240.6}, {&stereo, table, 1.37, 240.6}, {&brief, table, 1.37, 240.6}};
            SampleCursor together[3] = {start[0], start[1], start[2]},
                         alone[3] = {start[0], start[1], start[2]};
            // The two buffers start from different values, so an output that neither way of
            // reading writes fails the comparison instead of passing by chance.
            std::vector<float> outTogether (6 * count, -1.0f), outAlone (6 * count, -2.0f);
            std::vector<float> scratch (3 * 2 * (4 * count + 200));
            ResampledRead reads[3];
            for (int r = 0; r < 3; ++r)
            {
                // Each cursor is held against the first, the first against itself too.
                ASSERT_TRUE (readsTogether (together[0], together[r]));
                // A read points at its cursor and moves it, so `together` must outlive `reads` and
                // its positions can be compared afterwards.
                reads[r].cursor = &together[r];
                // Reader r's channel c has the row starting at (2r + c) * count; with 333 frames
                // the second stem's left row starts at 666.
                reads[r].outputs[0] = outTogether.data() + 2 * r * count;
                reads[r].outputs[1] = outTogether.data() + (2 * r + 1) * count;
            }
            for (int round = 0; round < 4; ++round) // at 333 frames the brief take ends in the third
            {
                renderResampledTogether (reads, 3, count, scratch.data());
                for (int r = 0; r < 3; ++r)
                {
                    float* outputs[] = {outAlone.data() + 2 * r * count,
                                        outAlone.data() + (2 * r + 1) * count};
                    // A one-channel stem has no second row to compare. Whatever the joint read
                    // left there is copied over first, so that comparing the whole buffers judges
                    // only rows with a channel behind them.
                    if (alone[r].sample->channels.size() < 2)
                        std::copy (outTogether.begin() + (2 * r + 1) * count,
                                   outTogether.begin() + (2 * r + 2) * count, outputs[1]);
                    // From 240.6 at speed 1.37 the brief take has 336 outputs before frame 700,
                    // the last at 699.55. In rounds of 333 it produces 333, then 3, then none, and
                    // the joint read must report the same.
                    EXPECT_EQ (renderResampled (alone[r], outputs, count, scratch.data(), nullptr),
                               reads[r].produced)
                        << "quality " << quality << " count " << count << " cursor " << r;
                    EXPECT_EQ (alone[r].position, together[r].position);
                }
                ASSERT_EQ (outTogether, outAlone)
                    << "quality " << quality << " count " << count << " round " << round;
            }
        }
    }
    const auto* table = sincTableSet (3)[0].get();
    // Each of the next three cursors differs from this one in a single thing: position, table,
    // then speed.
    const SampleCursor base{&mono, table, 1.5, 10.25};
    EXPECT_FALSE (readsTogether (base, SampleCursor{&mono, table, 1.5, 10.5}));
    EXPECT_FALSE (readsTogether (base, SampleCursor{&mono, sincTableSet (2)[0].get(), 1.5, 10.25}));
    EXPECT_FALSE (readsTogether (base, SampleCursor{&mono, table, 1.25, 10.25}));
    // These two are alike in everything, yet speed 1 at a whole position is the plain copy, which
    // has no kernels to share.
    EXPECT_FALSE (
        readsTogether (SampleCursor{&mono, table, 1.0, 10.0}, SampleCursor{&mono, table, 1.0, 10.0}));
    EXPECT_FALSE (readsTogether (base, SampleCursor{&brief, table, 1.5, 800.25})); // past its end
}

// Up to eight takes of one to three channels read together (and a three-channel take alone) give
// to the bit what each gives when read alone through a kernel cache, where every frame's kernel
// is made into memory first: the wide read blends kernels in registers for up to eight channel
// rows at a time and groups rows by the frames left inside their takes. Takes end at different
// frames inside the reads, and one read starts before the first frame.
TEST (ResampledReadingTest, ReadsWithoutStoredKernelsEqualReadsThroughTheKernelCache)
{
    std::uint32_t state = 11;
    // The state is captured by reference and runs on from call to call, so every channel of every
    // take gets different noise.
    const auto noise = [&state] (int frames)
    {
        std::vector<float> v ((std::size_t)frames);
        for (auto& x : v)
        {
            state = state * 1664525u + 1013904223u;
            x = (float)((double)state / 4294967296.0 - 0.5);
        }
        return v;
    };
    std::vector<SampleData> takes;
    for (int t = 0; t < 8; ++t)
    {
        // Lengths go from 2100 down to 889 in steps of 173. At speed 2.9 from 240.6, a read of 512
        // outputs reaches about 1725: the five shorter takes end inside it and the three longer
        // ones in the next.
        const int frames = 2100 - 173 * t; // the first, which the others follow, ends last
        std::vector<std::vector<float>> channels;
        // Even takes have one channel and odd ones two, so eight readers bring twelve channel
        // rows, more than the wide read blends at a time.
        for (int c = 0; c < 1 + t % 2; ++c)
            channels.push_back (noise (frames));
        takes.push_back (floatSample (channels, t == 3 ? 500 : -1));
    }
    const auto wide = floatSample ({noise (1500), noise (1500), noise (1500)});
    constexpr int maxCount = 512;
    // Sized for the largest case: eight readers of up to three channels at 512 frames, 53952
    // floats of scratch.
    std::vector<float> kernels ((std::size_t)maxCount * 64), scratch (8 * 3 * (4 * maxCount + 200));
    // The 256-bit form too where the processor would take the 512-bit one for the wider tables.
    struct Restore
    {
        // A failed ASSERT returns from the test at once. The destructor still runs then, so the
        // 256-bit setting does not leak into later tests.
        ~Restore() { allowAvx512Reads (true); }
    } restore;
    for (const bool allow512 : {true, false})
    {
        allowAvx512Reads (allow512);
        for (const int quality : {1, 2, 3})
            for (const double speed : {0.8, 1.37, 2.9})
                for (const double position : {-20.3, 240.6})
                {
                    const auto* table = chooseSincTable (sincTableSet (quality), speed);
                    for (const int readers : {1, 5, 8})
                        for (const int count : {1, 6, 17, 333, maxCount})
                        {
                            std::vector<SampleCursor> together, alone;
                            for (int r = 0; r < readers; ++r)
                                together.push_back ({&takes[(std::size_t)r], table, speed, position});
                            // Taken before the first read, so both sets of cursors start from the
                            // same place.
                            alone = together;
                            std::vector<float> outTogether ((std::size_t) (2 * readers * count), -1.0f),
                                outAlone ((std::size_t) (2 * readers * count), -2.0f);
                            std::vector<ResampledRead> reads ((std::size_t)readers);
                            for (int r = 0; r < readers; ++r)
                            {
                                // Addresses are taken only once `together` is complete, since
                                // adding to the vector could move its elements.
                                reads[(std::size_t)r].cursor = &together[(std::size_t)r];
                                reads[(std::size_t)r].outputs[0] = outTogether.data() + 2 * r * count;
                                reads[(std::size_t)r].outputs[1] = outTogether.data() + (2 * r + 1) * count;
                            }
                            for (int round = 0; round < 5; ++round)
                            {
                                renderResampledTogether (reads.data(), readers, count, scratch.data());
                                for (int r = 0; r < readers; ++r)
                                {
                                    float* outputs[] = {outAlone.data() + 2 * r * count,
                                                        outAlone.data() + (2 * r + 1) * count};
                                    if (alone[(std::size_t)r].sample->channels.size() < 2)
                                        std::copy_n (outTogether.begin() + (2 * r + 1) * count, count,
                                                     outputs[1]);
                                    // A new cache for each reader and round, so that its kernels
                                    // are made afresh and none is carried over from the reader
                                    // before.
                                    KernelCache cache{kernels.data(), maxCount};
                                    EXPECT_EQ (renderResampled (alone[(std::size_t)r], outputs, count,
                                                                scratch.data() + scratch.size() / 2, &cache),
                                               reads[(std::size_t)r].produced);
                                }
                                ASSERT_EQ (outTogether, outAlone)
                                    << "512-bit allowed " << allow512 << " quality " << quality << " speed "
                                    << speed << " position " << position << " readers " << readers
                                    << " count " << count << " round " << round;
                            }

                            SampleCursor plain{&wide, table, speed, position}, cached = plain;
                            std::vector<float> a ((std::size_t) (3 * count)), b ((std::size_t) (3 * count));
                            float* outA[] = {a.data(), a.data() + count, a.data() + 2 * count};
                            float* outB[] = {b.data(), b.data() + count, b.data() + 2 * count};
                            // This cache lives through all the rounds. The cursor moves on between
                            // them, so kernels kept from one position must not be used again at
                            // the next.
                            KernelCache cache{kernels.data(), maxCount};
                            for (int round = 0; round < 4; ++round)
                            {
                                renderResampled (plain, outA, count, scratch.data(), nullptr);
                                renderResampled (cached, outB, count, scratch.data(), &cache);
                                ASSERT_EQ (a, b) << "three channels, quality " << quality << " speed "
                                                 << speed << " count " << count << " round " << round;
                            }
                        }
                }
    }
}

// Reads a sine at `speed` and compares every output frame with the sine itself.
struct SineCase
{
    // Index of the table set, as `sincTableSet` takes it.
    int quality;
    // Source frames for each output frame; at 1.5 the 1000 Hz sine comes out at 1500 Hz.
    double speed;
    double tolerance; // largest error allowed, relative to the amplitude
};

class SineAccuracyTest : public ::testing::TestWithParam<SineCase>
{
};

TEST_P (SineAccuracyTest, ResampledSineKeepsFrequencyAndAmplitude)
{
    const auto c = GetParam();
    // The sine is far inside what any table passes: even the lowest cutoff, 0.2425 of half the
    // rate, is 5820 Hz. An error is then the interpolation's own and not the filter's roll-off.
    const double rate = 48000.0, frequency = 1000.0, amplitude = 0.5;
    constexpr int frames = 48000;
    std::vector<float> sine (frames);
    for (int i = 0; i < frames; ++i)
        sine[(std::size_t)i] = (float)(amplitude * std::sin (2.0 * pi * frequency * i / rate));
    const auto sample = floatSample ({sine});
    const auto* table = chooseSincTable (sincTableSet (c.quality), c.speed);

    // Off the whole frames, so that the case at speed 1 is interpolated and not copied, and far
    // enough in that no tap reaches before frame 0.
    const double start = 1000.37;
    SampleCursor cursor{&sample, table, c.speed, start};
    // At the highest speed, 2, the 20480 outputs end near frame 41960 of 48000. The read never
    // meets the end, and every block must come back full.
    constexpr int block = 512, blocks = 40;
    std::vector<float> out (block), scratch (8 * block + 256);
    float* outputs[] = {out.data()};
    double worst = 0.0, sumSquares = 0.0;
    int n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        // Kept before the call, which moves the position on by a whole block.
        const double first = cursor.position;
        ASSERT_EQ (renderResampled (cursor, outputs, block, scratch.data(), nullptr), block);
        for (int g = 0; g < block; ++g)
        {
            const double t = first + g * c.speed;
            const double expected = amplitude * std::sin (2.0 * pi * frequency * t / rate);
            worst = std::max (worst, std::fabs (out[(std::size_t)g] - expected));
            sumSquares += (double)out[(std::size_t)g] * out[(std::size_t)g];
            ++n;
        }
    }
    EXPECT_LT (worst / amplitude, c.tolerance);
    // A sine's peak is its root mean square times the square root of 2. This catches a small loss
    // of level through the whole read; at speed 1.5 the sum covers exactly 640 periods of 32
    // frames.
    EXPECT_NEAR (std::sqrt (sumSquares / n) * std::sqrt (2.0), amplitude, amplitude * c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Qualities, SineAccuracyTest,
                          ::testing::Values (SineCase{0, 0.91875, 2e-3}, SineCase{0, 1.5, 2e-3},
                                             SineCase{1, 0.91875, 2e-3}, SineCase{1, 1.5, 2e-3},
                                             SineCase{2, 0.91875, 5e-4}, SineCase{2, 1.5, 5e-4},
                                             SineCase{3, 0.91875, 5e-4}, SineCase{3, 2.0, 5e-4},
                                             SineCase{2, 1.0, 5e-4}),
                          [] (const ::testing::TestParamInfo<SineCase>& info)
                          {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names and wants each to be unique, so the speed is written in
                              // thousandths: 0.91875 becomes 919, as in "quality0_speed919".
                              return "quality" + std::to_string (info.param.quality) + "_speed" +
                                     std::to_string ((int)std::lround (info.param.speed * 1000));
                          });
} // namespace
} // namespace halvek::sampler
