// Fundamental estimates of sines and synthetic drums, and articulation lookup by name.
#include "sampler/engine/FundamentalEstimation.h"
#include "tests/sampler/engine/EngineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace halvek::sampler
{
namespace
{
using std::numbers::pi;

// Each pair is a frequency in Hz and a peak gain. The partials all start at phase zero and are
// summed without scaling, so their gains set the level differences the tests rely on.
std::vector<float> partials (const std::vector<std::pair<double, double>>& list, double rate, double seconds)
{
    std::vector<float> out ((std::size_t) (rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        double v = 0.0;
        for (const auto& [frequency, gain] : list)
            v += gain * std::sin (2.0 * pi * frequency * (double) i / rate);
        out[i] = (float) v;
    }
    return out;
}

// Signed distance, 1200 to the octave. An estimate of 0 gives minus infinity, so a drum with no
// estimate fails the 5 cent check too.
double cents (double estimate, double truth)
{
    return 1200.0 * std::log2 (estimate / truth);
}

TEST (FundamentalEstimationTest, PureSineIsFoundWithinOneBin)
{
    const auto sine = partials ({ { 100.0, 0.5 } }, 48000, 1.0);
    // The tolerance is about 0.37 Hz, finer than the 1 Hz spacing that 48000 frames give by
    // themselves.
    EXPECT_NEAR (estimateFundamental (sine.data(), (int) sine.size(), 48000), 100.0, 48000.0 / 131072.0);
}

TEST (FundamentalEstimationTest, LowerPartialWithinFortyDecibelsWinsAndOneBelowLoses)
{
    const auto close = partials ({ { 100.0, 0.05 }, { 200.0, 0.5 } }, 48000, 1.0); // 20 dB apart
    EXPECT_NEAR (estimateFundamental (close.data(), (int) close.size(), 48000), 100.0, 0.4);
    // 45 dB down is a gain of about 0.0028 against 0.5. The partials lie 200 Hz apart, so the
    // lower one loses by level and not by closeness.
    const auto far = partials ({ { 100.0, 0.5 * std::pow (10.0, -45.0 / 20.0) }, { 300.0, 0.5 } }, 48000, 1.0);
    EXPECT_NEAR (estimateFundamental (far.data(), (int) far.size(), 48000), 300.0, 0.4);
}

TEST (FundamentalEstimationTest, PeaksCloserThanTheGapLeaveOnlyTheStronger)
{
    // The level difference is the one the 100 Hz partial survived above, so only the 20 Hz spacing
    // can make 200 Hz lose.
    const auto pair = partials ({ { 200.0, 0.05 }, { 220.0, 0.5 } }, 48000, 1.0); // 20 dB apart
    EXPECT_NEAR (estimateFundamental (pair.data(), (int) pair.size(), 48000), 220.0, 0.4);
}

TEST (FundamentalEstimationTest, NoEstimateForSilenceLateOnsetsOrEmptyInput)
{
    std::vector<float> zeros (48000, 0.0f);
    EXPECT_EQ (estimateFundamental (zeros.data(), (int) zeros.size(), 48000), 0.0);
    EXPECT_EQ (estimateFundamental (zeros.data(), 0, 48000), 0.0);
    auto late = zeros;
    // A tone of about 382 Hz sounds in the last 500 frames only, roughly 10 ms.
    for (std::size_t i = late.size() - 500; i < late.size(); ++i)
        late[i] = (float) std::sin (0.05 * (double) i);
    EXPECT_EQ (estimateFundamental (late.data(), (int) late.size(), 48000), 0.0);
}

TEST (FundamentalEstimationTest, SyntheticDrumsAreEstimatedWithinAFewCents)
{
    const struct
    {
        double fundamental, rate;
    } cases[] = { { 55.0, 48000 }, { 82.5, 44100 }, { 110.0, 48000 }, { 187.0, 96000 }, { 240.0, 48000 }, { 640.0, 44100 } };
    for (const auto& c : cases)
    {
        const auto hit = testing::drumHit ((int) (0.8 * c.rate), c.fundamental, c.rate);
        const double estimate = estimateFundamental (hit.data(), (int) hit.size(), c.rate);
        // At 55 Hz, 5 cents is about 0.16 Hz; at 640 Hz it is about 1.9 Hz.
        EXPECT_LT (std::fabs (cents (estimate, c.fundamental)), 5.0) << c.fundamental << " Hz at " << c.rate;
    }
}

// Articulations keep the order of the names, so an expected index is a position in the list.
std::unique_ptr<PreparedPiece> pieceWith (const std::vector<std::string>& names)
{
    auto piece = std::make_unique<PreparedPiece>();
    for (const auto& name : names)
        piece->articulations.push_back ({ name, {} });
    return piece;
}

TEST (FindArticulationTest, ExactNamesWinAndRegularFallsBackToDefault)
{
    const auto piece = pieceWith ({ "Default", "Rim" });
    const auto find = [] (const std::unique_ptr<PreparedPiece>& p, const std::string& name) {
        return findArticulation (*p, name.data(), name.size());
    };
    EXPECT_EQ (find (piece, "Regular"), 0);
    EXPECT_EQ (find (piece, "Rim"), 1);
    EXPECT_EQ (find (piece, "Flam"), -1);
    // Matching is case-sensitive, and the fallback to Default does not apply to this spelling.
    EXPECT_EQ (find (piece, "regular"), -1);
    // An empty name takes the first articulation when there is no Default, but Default wins
    // wherever it stands, as the last check shows.
    EXPECT_EQ (find (pieceWith ({ "Open", "Closed" }), ""), 0);
    EXPECT_EQ (find (pieceWith ({}), ""), -1);
    EXPECT_EQ (find (pieceWith ({ "Default", "Regular" }), "Regular"), 1);
    EXPECT_EQ (find (pieceWith ({ "Open", "Default" }), ""), 1);
}
} // namespace
} // namespace halvek::sampler
