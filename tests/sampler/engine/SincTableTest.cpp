// The process-wide interpolation tables against a phase-by-phase computation written here, each
// quality's set built only when asked for and never seen half built, and the taps' allocator.
#include "sampler/engine/SincTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

namespace halvek::sampler
{
namespace
{
using std::numbers::pi;

// I0 by exactly 50 terms of its power series.
double besselSeries (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        const double ratio = x / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}

// Every phase computed on its own: the Kaiser-windowed sinc of each tap rounded to float, then
// divided by the phase's sum of those floats in double.
std::vector<float> phaseByPhase (int h, double cutoff)
{
    const int width = 2 * h;
    const double i0 = besselSeries (kaiserParameter);
    std::vector<float> taps;
    for (int j = 0; j <= SincTable::phases; ++j)
    {
        std::vector<double> raw;
        double sum = 0.0;
        for (int k = 0; k < width; ++k)
        {
            const double t = j / 512.0 - (k - h + 1);
            const double r = t / h;
            const double window =
                std::fabs (r) < 1.0 ? besselSeries (kaiserParameter * std::sqrt (1.0 - r * r)) / i0 : 0.0;
            const double x = pi * cutoff * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin (x) / x;
            const float tap = (float)(window * sinc * cutoff);
            raw.push_back (tap);
            sum += (double)tap;
        }
        for (int k = 0; k < width; ++k)
            taps.push_back ((float)(raw[(std::size_t)k] / sum));
    }
    return taps;
}

// Whether the set of quality q has its size and every phase of every table sums to 1: a table
// caught while still being written fails this.
bool setIsComplete (const SincTableList& set, std::size_t q)
{
    const std::size_t counts[] = {1, 34, 34, 34};
    if (set.size() != counts[q])
        return false;
    for (const auto& table : set)
    {
        if (table == nullptr ||
            table->taps.size() != (std::size_t) (SincTable::phases + 1) * (std::size_t)table->width())
            return false;
        for (int j = 0; j <= SincTable::phases; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < table->width(); ++k)
                sum += table->row (j)[k];
            if (!(std::fabs (sum - 1.0) < 1e-5))
                return false;
        }
    }
    return true;
}

// The reference's window is the Kaiser window itself: its series agrees with the standard
// library's modified Bessel function over the arguments the window takes (0 to the parameter).
TEST (SincTableBuildTest, TheReferenceBesselSeriesIsTheModifiedBesselFunction)
{
    for (double x = 0.0; x <= kaiserParameter; x += kaiserParameter / 64.0)
        EXPECT_NEAR (besselSeries (x), std::cyl_bessel_i (0.0, x), 1e-13 * std::cyl_bessel_i (0.0, x)) << x;
}

TEST (SincTableBuildTest, EveryProcessTableEqualsItsPhaseByPhaseComputationToTheBit)
{
    for (int q = 1; q < resamplingQualities; ++q)
        for (const auto& table : sincTableSet (q))
        {
            const auto expected = phaseByPhase (table->halfWidth, table->cutoff);
            ASSERT_EQ (table->taps.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ (std::memcmp (&table->taps[i], &expected[i], sizeof (float)), 0)
                    << "half-width " << table->halfWidth << " cutoff " << table->cutoff << " phase "
                    << i / (std::size_t)table->width() << " tap " << i % (std::size_t)table->width() << ": "
                    << table->taps[i] << " against " << expected[i];
        }
}

TEST (SincTableBuildTest, TablesOfEveryWidthEqualThePhaseByPhaseComputationWithOrWithoutABlock)
{
    HugePageBlock block (1 << 20);
    for (const int h : {1, 2, 3, 8, 32})
        for (const double cutoff : {0.97, 0.61, 0.2425})
        {
            const auto expected = phaseByPhase (h, cutoff);
            const SincTable alone (h, cutoff, kaiserParameter);
            const SincTable inBlock (h, cutoff, kaiserParameter, &block);
            ASSERT_EQ (alone.taps.size(), expected.size());
            ASSERT_EQ (std::memcmp (alone.taps.data(), expected.data(), expected.size() * sizeof (float)), 0)
                << "h " << h << " cutoff " << cutoff;
            ASSERT_EQ (std::memcmp (inBlock.taps.data(), expected.data(), expected.size() * sizeof (float)),
                       0)
                << "h " << h << " cutoff " << cutoff;
        }
}

// A fresh process, so that no set is built yet: asking for one quality builds that set and no
// other, and threads asking for it at once, while another quality is built beside it, all see it
// whole.
TEST (SincTableBuildDeathTest, OnlyTheSetsAskedForAreBuiltAndNeverSeenHalfBuilt)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            bool fine = true;
            for (int q = 0; q < resamplingQualities; ++q)
                fine = fine && !sincTableSetBuilt (q) && sincTables()[(std::size_t)q].empty();
            std::atomic<int> complete{0};
            std::vector<std::thread> users;
            for (int i = 0; i < 4; ++i)
                users.emplace_back (
                    [&complete]
                    {
                        if (setIsComplete (sincTableSet (3), 3))
                            complete.fetch_add (1);
                    });
            const bool cubic = setIsComplete (sincTableSet (0), 0);
            for (auto& user : users)
                user.join();
            fine = fine && complete.load() == 4 && cubic && &sincTableSet (3) == &sincTables()[3];
            fine = fine && sincTableSetBuilt (3) && sincTableSetBuilt (0);
            fine = fine && !sincTableSetBuilt (1) && !sincTableSetBuilt (2);
            fine = fine && sincTables()[1].empty() && sincTables()[2].empty();
            std::exit (fine ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (SincTableBuildTest, AskingForABuiltSetAgainLeavesItAsItIs)
{
    const auto* before = &sincTableSet (3);
    const auto* table = sincTableSet (3)[5].get();
    const float first = table->row (100)[7];
    EXPECT_EQ (&sincTableSet (3), before);
    EXPECT_EQ (sincTableSet (3)[5].get(), table);
    EXPECT_EQ (sincTableSet (3)[5]->row (100)[7], first);
    EXPECT_TRUE (setIsComplete (sincTableSet (3), 3));
    // Qualities outside 0..3 are the nearest one.
    EXPECT_EQ (&sincTableSet (7), before);
    EXPECT_EQ (&sincTableSet (-2), &sincTableSet (0));
}

TEST (SincTableBuildTest, TapsOutgrowingTheirBlockComeFromTheHeap)
{
    HugePageBlock block (HugePageBlock::pageBytes);
    std::vector<std::vector<float, TapAllocator<float>>> vectors;
    for (int i = 0; i < 5; ++i)
    {
        auto& v = vectors.emplace_back (TapAllocator<float> (&block));
        v.assign (200000, (float)i); // 800 KB: the third no longer fits the 2 MB block
    }
    EXPECT_TRUE (block.owns (vectors[0].data()));
    EXPECT_TRUE (block.owns (vectors[1].data()));
    EXPECT_FALSE (block.owns (vectors[2].data()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (vectors[(std::size_t)i][199999], (float)i);
    vectors[3].resize (400000); // reallocates from the heap, frees the heap piece
    EXPECT_EQ (vectors[3][0], 3.0f);
    vectors.clear(); // block pieces are left to the block, heap pieces freed
}
} // namespace
} // namespace halvek::sampler
