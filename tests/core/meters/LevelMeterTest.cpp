// Level meter ballistics over peak pairs as the engine publishes them: attach, decay with time,
// clip flags, holds, and the pairs' second halves left alone.
#include "core/meters/LevelMeter.h"
#include "core/meters/PeakPairWords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace halvek
{
namespace
{
// Producer side: raises both halves of a pair, as the render does.
void raise (std::atomic<std::uint64_t>& word, float value)
{
    const auto current = word.load();
    const float a = std::max (std::bit_cast<float> ((std::uint32_t) (current & 0xffffffffu)), value);
    const float b = std::max (std::bit_cast<float> ((std::uint32_t) (current >> 32)), value);
    word.store ((std::uint64_t)std::bit_cast<std::uint32_t> (a) |
                ((std::uint64_t)std::bit_cast<std::uint32_t> (b) << 32));
}

float secondHalf (const std::atomic<std::uint64_t>& word)
{
    return std::bit_cast<float> ((std::uint32_t) (word.load() >> 32));
}

struct Slots
{
    explicit Slots (std::size_t n) : words (n), source (words) {}
    std::vector<std::atomic<std::uint64_t>> words;
    PeakPairWords source;
};

TEST (LevelMeter, AttachSizesEveryListToTheSourceAndDropsEarlierPeaks)
{
    Slots slots (2);
    raise (slots.words[0], 0.9f);
    LevelMeter meter;
    meter.levels = {0.5f, 0.5f, 0.5f};
    meter.clipFlags = {1, 1, 1};
    meter.attach (&slots.source);
    EXPECT_EQ (meter.channels(), 2);
    for (const auto size : {meter.levels.size(), meter.holds.size(), meter.holdTimes.size(),
                            meter.clipCounts.size(), meter.clipFlags.size()})
        EXPECT_EQ (size, 2u);
    EXPECT_EQ (meter.levels, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ (meter.clipFlags, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ (secondHalf (slots.words[0]), 0.9f) << "the producer's own half is not the meter's";

    meter.update (true, 1.0f, 0.0f);
    EXPECT_EQ (meter.levels[0], 0.0f) << "the peak from before the attach never shows";
    raise (slots.words[1], 0.25f);
    meter.update (true, 1.0f, 0.0f);
    EXPECT_EQ (meter.levels[1], 0.25f);

    meter.attach (nullptr);
    EXPECT_EQ (meter.channels(), 0);
    EXPECT_TRUE (meter.clipCounts.empty());
    meter.update (true, 1.0f, 0.0f); // no source: nothing
    Slots none (0);
    meter.attach (&none.source);
    meter.tick (100.0);
    EXPECT_EQ (meter.channels(), 0);
}

TEST (LevelMeter, TicksDecayByTheReleaseTimeAndNeverByNegativeTime)
{
    Slots slots (1);
    LevelMeter meter (&slots.source);
    raise (slots.words[0], 0.5f);
    raise (slots.words[0], 0.8f);
    meter.tick (1000.0); // the first tick: elapsed 0, decay 1
    EXPECT_EQ (meter.levels[0], 0.8f) << "two peaks between ticks show as the larger";

    meter.tick (1100.0);
    EXPECT_NEAR (meter.levels[0], 0.8 * std::exp (-0.1 / 0.32), 1e-6);
    const float before = meter.levels[0];
    meter.tick (900.0); // a clock that goes back: elapsed 0
    EXPECT_EQ (meter.levels[0], before);

    meter.releaseTime = 0.0f;
    raise (slots.words[0], 0.1f);
    meter.tick (950.0);
    EXPECT_EQ (meter.levels[0], 0.1f) << "without a release time the level is the latest peak alone";
    meter.tick (1000.0);
    EXPECT_EQ (meter.levels[0], 0.0f);
}

TEST (LevelMeter, ClipFlagsRiseAtTheThresholdAndFallOnlyWhenNotSticky)
{
    Slots slots (2);
    LevelMeter meter (&slots.source);
    raise (slots.words[0], 1.0f);
    raise (slots.words[1], 0.999f);
    meter.update (false, 1.0f, 0.0f); // clip sees the raw peak even when input is not taken
    EXPECT_EQ (meter.clipFlags, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ (meter.levels[0], 0.0f);
    for (int i = 0; i < 5; ++i)
        meter.update (true, 1.0f, 0.0f);
    EXPECT_EQ (meter.clipFlags[0], 1) << "sticky by default";

    meter.stickyClip = false;
    meter.clipHoldTicks = 2;
    raise (slots.words[0], 2.0f);
    meter.update (true, 1.0f, 0.0f);
    meter.update (true, 1.0f, 0.0f); // count 0 -> 1
    meter.update (true, 1.0f, 0.0f); // 1 -> 2
    EXPECT_EQ (meter.clipFlags[0], 1);
    meter.update (true, 1.0f, 0.0f); // was 2: falls
    EXPECT_EQ (meter.clipFlags[0], 0);
}

TEST (LevelMeter, HoldsKeepThePeakForTheirLengthThenFallWithTheLevel)
{
    Slots slots (1);
    LevelMeter meter (&slots.source);
    meter.holdOn = true;
    meter.holdLength = 0.2f;
    raise (slots.words[0], 0.8f);
    meter.update (true, 0.5f, 0.1f);
    EXPECT_EQ (meter.holds[0], 0.8f);
    meter.update (true, 0.5f, 0.1f);
    meter.update (true, 0.5f, 0.1f);
    EXPECT_EQ (meter.holds[0], 0.8f) << "kept while its time is below the hold length";
    meter.update (true, 0.5f, 0.1f);
    EXPECT_EQ (meter.holds[0], 0.4f) << "an expired hold falls with the decay";
    meter.fallingHold = false;
    meter.update (true, 0.5f, 0.1f);
    EXPECT_EQ (meter.holds[0], meter.levels[0]);
}

// At the editor's 60 ticks per second: a peak shows in full at the next tick, then falls as
// exp(-t / release); a hold stays for its length, then falls with the level's decay; a clip lamp
// that is not sticky stays lit for its hold ticks after the clipping tick. Expected values are
// the formulas evaluated here, tick by tick time.
TEST (LevelMeter, SixtyHertzTicksFollowTheReleaseHoldAndClipFormulas)
{
    constexpr double tickMs = 1000.0 / 60.0;
    constexpr double release = 0.3, holdLength = 0.26;
    constexpr int clipHoldTicks = 30;
    Slots slots (1);
    LevelMeter meter (&slots.source);
    meter.releaseTime = (float)release;
    meter.holdOn = true;
    meter.holdLength = (float)holdLength;
    meter.stickyClip = false;
    meter.clipHoldTicks = clipHoldTicks;

    double now = 5000.0;
    meter.tick (now); // the first tick only sets the clock
    raise (slots.words[0], 1.25f);
    now += tickMs;
    meter.tick (now);
    EXPECT_EQ (meter.levels[0], 1.25f) << "attack is immediate";
    EXPECT_EQ (meter.holds[0], 1.25f);
    EXPECT_EQ (meter.clipFlags[0], 1);

    // The hold is kept while its time, growing by one tick's seconds, is below its length.
    const double dt = tickMs / 1000.0;
    const int keptTicks = (int)std::ceil (holdLength / dt); // increments that reach the length
    bool lampOffSeen = false;
    for (int k = 1; k <= 60; ++k)
    {
        now += tickMs;
        meter.tick (now);
        const double level = 1.25 * std::exp (-k * dt / release);
        EXPECT_NEAR (meter.levels[0], level, 1e-5 * 1.25) << "tick " << k;
        const double hold = k <= keptTicks ? 1.25 : 1.25 * std::exp (-(k - keptTicks) * dt / release);
        EXPECT_NEAR (meter.holds[0], hold, 1e-5 * 1.25) << "tick " << k;
        const bool lit = k <= clipHoldTicks;
        EXPECT_EQ (meter.clipFlags[0] != 0, lit) << "tick " << k;
        lampOffSeen |= !lit;
    }
    EXPECT_TRUE (lampOffSeen);
    // One second of fall is 20 log10 (e^(-1/0.3)), about 29 dB.
    EXPECT_NEAR (20.0 * std::log10 (meter.levels[0] / 1.25), -20.0 / std::log (10.0) / release, 1e-3);
}
} // namespace
} // namespace halvek
