// Natural slot channels below the floor of hearing are left out: the render with them left out
// equals the render with every channel split and mixed, at block sizes that cut the slot's grids
// anywhere, and what a left-out channel would still have given out stays below the floor.
#include "tests/sampler/render/NaturalKit.h"

#include "sampler/engine/SlotBank.h"
#include "sampler/render/SlotQuiet.h"
#include "tests/support/PlainBiquads.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace halvek::sampler::testing
{
namespace
{
struct QuietRender
{
    std::vector<float> master;
    std::uint64_t quiet = 0;
};

// A soft tom hit at frame 0 (its slot's gain scaled by `softness` once it starts), then `later`
// hits at their frames, rendered in blocks of `block` frames; `band` keeps the tom's pitch band,
// `rests` lets splits rest where the gains meet.
QuietRender playToms (const halvek::test::TestEnvironment& env, int block, double softness,
                      const std::vector<std::array<int, 3>>& later, int frames, bool band, bool rests,
                      bool quiet)
{
    NaturalKit kit (env);
    kit.render (512); // the engine takes up its pieces
    auto& engine = *kit.engine;
    auto& bank = *engine.pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural->bank;
    EXPECT_TRUE (bank.bandOn()); // the tom's pitch band
    if (!band)
        bank.settings.bandLowHz = bank.settings.bandHighHz = 0.0f;
    bank.splitRests = rests;
    bank.quietSkips = quiet;
    kit.master.clear();
    kit.master.reserve ((std::size_t)frames);
    kit.blockFrames = block;
    const auto before = engine.render.quietSlotFrames;
    constexpr int start = 512;
    std::vector<std::array<int, 3>> shifted;
    for (const auto& hit : later)
        shifted.push_back ({hit[0] - start, hit[1], hit[2]});
    const std::vector<std::pair<int, int>> soft{{0, NaturalKit::tomNote}};
    halvek::test::AllocationCounter counter;
    counter.arm();
    kit.render (start, soft);
    for (auto& slot : bank.slots)
        if (slot.active != 0)
            slot.gain *= (float)softness;
    kit.renderHits (frames - start, shifted);
    counter.disarm();
    EXPECT_EQ (counter.counted().total(), 0);
    return {kit.master, engine.render.quietSlotFrames - before};
}

// The split and band-pass of one slot channel, run here in double from the designs: low-pass v
// of the input, band y of v; the parts are low v - y, high x - v, band y.
struct PlainChannel
{
    SplitLowpass split;
    Bandpass band;
    std::array<double, 4> z{};
    std::array<double, 8> w{};

    // The channel's mix of one frame at the part gains.
    double frame (double x, double low, double high, double gainBand)
    {
        const double v = halvek::test::runPlainBiquads (split, z.data(), x);
        const double y = halvek::test::runPlainBiquads (band, w.data(), v);
        return low * (v - y) + high * (x - v) + gainBand * y;
    }
};

TEST (SlotQuietBoundTest, AChannelIsLeftOutOnlyWhereWhatItHoldsCannotBeHeard)
{
    NaturalSettings settings;
    settings.channelCount = 1;
    settings.bandLowHz = 90.0f;
    settings.bandHighHz = 180.0f;
    SlotBank bank (settings, 48000.0);
    Slot slot;
    for (std::size_t k = 0; k < 20; ++k)
        slot.band[k / 5][k % 5] = bank.bandFilter[k];
    ASSERT_TRUE (SlotQuiet::allowed (bank, slot, true));
    PlainChannel plain{bank.splitFilter, slot.band};
    // A loud 120 Hz burst that stops: the input is silent from here on, but the narrow band still
    // rings with what it holds.
    for (int t = 0; t < 2000; ++t)
        plain.frame (std::sin (2.0 * 3.141592653589793 * 120.0 * t / 48000.0), 1.0, 1.0, 1.0);
    for (int k = 0; k < 4; ++k)
        slot.splitState[0][(std::size_t)k] = (float)plain.z[(std::size_t)k];
    for (int k = 0; k < 8; ++k)
        slot.bandState[0][(std::size_t)k] = plain.w[(std::size_t)k];
    // What it would still give out at unit gains, the band part at 4 and the low part at 1/4.
    const double low = 0.25, high = 1.0, band = 4.0;
    PlainChannel rest = plain;
    double ringing = 0.0;
    for (int t = 0; t < 200000; ++t)
        ringing = std::max (ringing, std::abs (rest.frame (0.0, low, high, band)));
    ASSERT_GT (ringing, 0.1);
    const std::vector<float> silence (512, 0.0f);
    struct Case
    {
        double scale; // of every gain, as a multiple of the scale at which the ringing meets the floor
        bool inaudible;
    };
    // Four times too loud to leave out, and far enough below that the bound must let it go.
    for (const Case c : {Case{4.0, false}, Case{1.0, false}, Case{1e-3, true}})
    {
        SCOPED_TRACE (c.scale);
        const double g = c.scale * SlotQuiet::floor / ringing;
        const SlotQuiet::Gains gains{g * low, g * high, true, g * band, 0.0};
        EXPECT_EQ (SlotQuiet::inaudible (bank, slot, 0, silence.data(), 512, gains), c.inaudible);
    }
}

struct SlotQuietTest : ::testing::Test
{
    halvek::test::TestEnvironment env;
};

TEST_F (SlotQuietTest, LeavingOutChannelsBelowHearingRendersAsMixingThem)
{
    constexpr int tom = NaturalKit::tomNote;
    struct Case
    {
        int block;
        bool band;
        double softness;
        std::vector<std::array<int, 3>> later;
        bool rests = true;
    };
    // A soft hit whose ring falls below the floor before its take ends, with its pitch band, under
    // a louder hit that ducks it and damps its band part, and without the band (where its split
    // would otherwise rest: its gains meet).
    const Case cases[] = {{512, true, 1e-4, {}},
                          {37, true, 1e-4, {}},
                          {100, false, 1e-4, {}, false},
                          {64, true, 1e-4, {{30000, tom, 127}}},
                          {512, false, 1e-4, {}, false}};
    constexpr int frames = NaturalKit::sampleFrames + 4000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "block " << c.block << (c.band ? ", band" : "") << ", softness "
                                           << c.softness << ", " << c.later.size() << " later hits");
        const auto mixed = playToms (env, c.block, c.softness, c.later, frames, c.band, c.rests, false);
        const auto left = playToms (env, c.block, c.softness, c.later, frames, c.band, c.rests, true);
        EXPECT_EQ (mixed.quiet, 0u);
        EXPECT_GT (left.quiet, 3000u); // the soft slot's last frames, on its three stems
        ASSERT_EQ (left.master.size(), mixed.master.size());
        double peak = 0.0, difference = 0.0;
        for (std::size_t i = 0; i < mixed.master.size(); ++i)
        {
            peak = std::max (peak, (double)std::abs (mixed.master[i]));
            difference = std::max (difference, (double)std::abs (left.master[i] - mixed.master[i]));
        }
        EXPECT_GT (peak, c.later.empty() ? 1e-5 : 0.1);
        // Below -100 dBFS, and below the floor for each of the soft slot's three channels.
        EXPECT_LT (difference, 3.0 * SlotQuiet::floor)
            << "peak difference " << 20.0 * std::log10 (difference) << " dBFS";
    }
}
} // namespace
} // namespace halvek::sampler::testing
