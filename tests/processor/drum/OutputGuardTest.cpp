// The output guard: host bypass fades the output to the hold, the engine is silenced once, the
// release waits out the latency and fades back in; the guard's pieces on their own.
#include "tests/processor/drum/DrumFixture.h"
#include "tests/support/ResidentPages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace halvek::drums::testing
{
namespace
{
constexpr int kick = RenderKit::kickNote;

TEST_F (DrumProcessorTest, HostBypassFadesToTheHoldSilencesTheEngineAndFadesBackIn)
{
    auto processor = makeProcessor (512);
    publish (*processor);
    auto& bypass = *processor->parameters.bypass;
    const float level = kickLevel (0, 0);

    const auto out = run (*processor, 4 * 512, 512, {noteOn (0, kick, 30), noteOn (3 * 512 + 10, kick, 30)},
                          [&] (std::int64_t start)
                          {
                              if (start == 512)
                                  bypass.setValueNotifyingHost (1.0f);
                              if (start == 3 * 512)
                                  bypass.setValueNotifyingHost (0.0f);
                          });
    const auto& left = out[0];
    EXPECT_FLOAT_EQ (left[511], level);
    // Raised-cosine fade over 480 samples (10 ms): halfway at 240, silent from 479 on.
    EXPECT_NEAR (left[512 + 239], level * 0.5f, level * 0.01f);
    EXPECT_LT (left[512 + 100], left[512 + 10]);
    for (int f = 512 + 479; f < 3 * 512; ++f)
        ASSERT_EQ (left[(std::size_t)f], 0.0f) << "frame " << f;
    // The second block of the bypass is held: the engine was silenced, so the kick is gone.
    // Released without latency: the new note fades in from silence over the next 480 samples.
    const std::size_t released = 3 * 512;
    EXPECT_EQ (left[released + 9], 0.0f);
    EXPECT_GT (left[released + 10], 0.0f);
    EXPECT_LT (left[released + 10], level * 0.01f);
    EXPECT_FLOAT_EQ (left[released + 500], kickLevel (0, 1)); // the next take of the round robin
}

TEST_F (DrumProcessorTest, BypassedNotesAreDroppedAndAProcessorPreparedWhileBypassedStartsSilent)
{
    auto processor = std::make_unique<TestDrumProcessor> (testProduct());
    processor->setNonRealtime (true);
    processor->parameters.bypass->setValueNotifyingHost (1.0f);
    processor->prepareToPlay (RenderKit::rate, 512);
    publish (*processor);
    const auto out = run (*processor, 1024, 512, {noteOn (0, kick, 100)});
    for (const float x : out[0])
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (processor->guard.channels[0].gain, 1.0f);
}

TEST (OutputGuard, ReleasedHoldStaysSilentForTheLatencyThenFadesIn)
{
    OutputGuard guard;
    prepareGuard (guard, OutputGuard::raisedCosine, 1, 512, 48000, 48000.0, 10.0);
    setGuardDelay (guard, 1000);
    std::vector<float> block (512, 1.0f);
    float* channels[] = {block.data()};

    guard.flags = OutputGuard::hostBypassBit;
    EXPECT_NE (beginBlock (guard, channels, 1, 512, false) & 0x100, 0); // 512 held: still fading
    EXPECT_EQ (beginBlock (guard, channels, 1, 512, false) & 0x100, 0); // 1024 > 480 + 512: holding
    EXPECT_TRUE (guard.wasHeld);

    guard.flags = 0;
    std::vector<int> skips;
    for (int b = 0; b < 3; ++b)
    {
        beginBlock (guard, channels, 1, 512, false);
        skips.push_back (guard.skipSamples);
        EXPECT_EQ (guard.channels[0].target, b < 2 ? 1.0f : 0.0f) << "block " << b;
    }
    EXPECT_EQ (skips, (std::vector<int>{488, 0, 0}));
}

TEST (OutputGuard, SaturatesItsHeldCountAndLimitsTheDelayToTheLine)
{
    OutputGuard guard;
    prepareGuard (guard, OutputGuard::raisedCosine, 2, 4096, 100, 48000.0, 10.0);
    setGuardDelay (guard, 5000);
    EXPECT_EQ (guard.delay, 100);
    guard.flags = OutputGuard::hostBypassBit;
    guard.heldSamples = OutputGuard::heldSamplesLimit - 10;
    std::vector<float> a (4096), b (4096);
    float* channels[] = {a.data(), b.data()};
    beginBlock (guard, channels, 2, 4096, false);
    EXPECT_EQ (guard.heldSamples, OutputGuard::heldSamplesLimit);
}

TEST (OutputGuard, SilentOutputsReplaceAHeldBlockOfSoundWithSilence)
{
    OutputGuard guard;
    prepareGuard (guard, OutputGuard::raisedCosine, 1, 512, 48000, 48000.0, 10.0);
    std::vector<float> sound (512, 0.5f), silence (256, 0.0f);
    const float* loud[] = {sound.data()};
    const float* quiet[] = {silence.data()};
    beginBlock (guard, loud, 1, 512, false);
    ASSERT_EQ (guard.channels[0].held[300], 0.5f);
    // A shorter silent block: the held block is what the guard fades toward while held, so no
    // sample of the earlier sound may stay in it.
    for (int round = 0; round < 2; ++round)
    {
        beginBlock (guard, quiet, 1, 256, false, true);
        for (std::size_t i = 0; i < guard.channels[0].held.size(); ++i)
            ASSERT_EQ (guard.channels[0].held[i], 0.0f) << "round " << round << ", sample " << i;
    }
    beginBlock (guard, loud, 1, 512, false);
    EXPECT_EQ (guard.channels[0].held[511], 0.5f);
}

// A guard told that its outputs are silent skips its pass over channels at rest; after the rest,
// sound, a bypass, a latency and a late callback come out exactly as from a twin never told so.
TEST (OutputGuard, ARestedGuardMeetsSoundBypassAndLatencyAsOneThatNeverRested)
{
    struct Step
    {
        bool sound;
        std::uint32_t flags;
        int latency; // set before the block; -1 leaves it
        bool late;
        bool primedHeld = false; // primed as a prepare while bypassed does, before the block
    };
    constexpr auto bypass = OutputGuard::hostBypassBit;
    const auto rest = [] (int blocks, std::uint32_t flags = 0) {
        return std::vector<Step> ((std::size_t)blocks, Step{false, flags, -1, false});
    };
    const auto play = [] (int blocks, std::uint32_t flags = 0) {
        return std::vector<Step> ((std::size_t)blocks, Step{true, flags, -1, false});
    };
    const auto join = [] (std::initializer_list<std::vector<Step>> parts)
    {
        std::vector<Step> all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"sound after the rest", join ({rest (5), play (3)})},
        {"a bypass at rest, then sound in and out of it",
         join ({play (2), rest (6), rest (3, bypass), play (2, bypass), play (4)})},
        {"a latency at rest",
         join ({rest (5), {{true, 0, 300, false}}, play (3), {{true, 0, 0, false}}, rest (4), play (2)})},
        {"a late block at rest", join ({play (1), rest (5), {{false, 0, -1, true}}, rest (2), play (2)})},
        {"primed held at rest, released at once",
         join ({rest (5), {{false, 0, -1, false, true}}, rest (2), play (3)})},
    };
    constexpr int channels = 3, block = 256;
    for (const auto& [name, steps] : cases)
    {
        SCOPED_TRACE (name);
        OutputGuard told, plain;
        for (auto* guard : {&told, &plain})
            prepareGuard (*guard, OutputGuard::raisedCosine, channels, block, 4800, 48000.0, 2.0);
        int at = 0;
        for (const auto& step : steps)
        {
            SCOPED_TRACE ("block " + std::to_string (at));
            std::vector<std::vector<float>> out ((std::size_t)channels,
                                                 std::vector<float> ((std::size_t)block));
            for (int c = 0; c < channels && step.sound; ++c)
                for (int t = 0; t < block; ++t)
                    out[(std::size_t)c][(std::size_t)t] =
                        0.5f * std::sin (0.01f * (float)((at * block + t) * (c + 1)));
            std::vector<std::vector<float>> result[2];
            std::uint16_t codes[2] = {};
            for (int g = 0; g < 2; ++g)
            {
                auto& guard = g == 0 ? told : plain;
                if (step.primedHeld)
                    primeGuard (guard, true);
                guard.flags = step.flags;
                if (step.latency >= 0)
                    setGuardDelay (guard, step.latency);
                const float* pointers[channels];
                for (int c = 0; c < channels; ++c)
                    pointers[c] = out[(std::size_t)c].data();
                codes[g] = beginBlock (guard, pointers, channels, block, step.late, g == 0 && !step.sound);
                result[g] = out;
                for (int c = 0; c < channels; ++c)
                {
                    auto& channel = guard.channels[(std::size_t)c];
                    auto& samples = result[g][(std::size_t)c];
                    if (guard.holding)
                        std::copy_n (channel.held.begin(), block, samples.begin());
                    else
                        crossfade (channel, samples.data(), block);
                }
            }
            EXPECT_EQ (codes[0], codes[1]);
            ASSERT_EQ (result[0], result[1]);
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (told.channels[(std::size_t)c].held, plain.channels[(std::size_t)c].held)
                    << "channel " << c;
            ++at;
        }
        EXPECT_GT (told.passesSkipped, 0u) << "the told guard never rested";
        EXPECT_EQ (plain.passesSkipped, 0u);
    }
}

TEST (OutputGuard, InactiveGuardLeavesTheOutputUntouchedBitForBit)
{
    OutputGuard guard;
    prepareGuard (guard, OutputGuard::raisedCosine, 1, 64, 48000, 48000.0, 10.0);
    std::vector<float> block (64);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::sin ((float)i * 0.37f);
    const auto original = block;
    float* channels[] = {block.data()};
    beginBlock (guard, channels, 1, 64, false);
    crossfade (guard.channels[0], block.data(), 64);
    EXPECT_EQ (block, original);
}
} // namespace
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
namespace
{
TEST_F (DrumProcessorTest, HostBypassBeforeThePrepareDoesNotAllocateAndPassesTheInputThrough)
{
    TestDrumProcessor processor (testProduct());
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.001f * (float)i);
    juce::MidiBuffer midi;
    const auto counted =
        halvek::test::countAllocations ([&] { processor.processBlockBypassed (buffer, midi); });
    EXPECT_EQ (counted.total(), 0);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 200), 0.2f);
}
// The resident whole pages under a guard line.
std::size_t residentGuardPages (const GuardChannel& channel)
{
    return test::residentWholePages (channel.line.data(), channel.line.size() * sizeof (float));
}

// The one-second guard lines cost no memory until a latency delays the output, offline or live:
// a processor without latency (the usual mix) writes none of them.
TEST_F (DrumProcessorTest, GuardLinesStayUntouchedWithoutALatencyOfflineAndLive)
{
    auto offline = makeProcessor (512); // prepared offline
    publish (*offline);
    run (*offline, 4 * 512, 512, {noteOn (0, kick, 30)});
    ASSERT_FALSE (offline->guard.channels.empty());
    for (const auto& channel : offline->guard.channels)
        EXPECT_EQ (residentGuardPages (channel), 0u);
    offline->setNonRealtime (false);
    run (*offline, 4 * 512, 512, {noteOn (0, kick, 30)});
    for (const auto& channel : offline->guard.channels)
        EXPECT_EQ (residentGuardPages (channel), 0u);

    TestDrumProcessor live (testProduct());
    live.prepareToPlay (RenderKit::rate, 512);
    ASSERT_FALSE (live.guard.channels.empty());
    for (const auto& channel : live.guard.channels)
    {
        EXPECT_EQ (residentGuardPages (channel), 0u);
        EXPECT_TRUE (
            std::all_of (channel.line.begin(), channel.line.end(), [] (float v) { return v == 0.0f; }));
    }
}

// Live, where the audio thread must not fault pages in as a delay writes a line, the pages under
// the part a latency uses are present before the latency reaches the render, and no others.
TEST (OutputGuard, PresentPagesAreThoseALatencyWrites)
{
    ASSERT_EQ (::sysconf (_SC_PAGESIZE), 4096);
    // Samples of latency, and the whole 4 KB pages of a 48001-sample line then resident (the line
    // starts on a page of its own; a page partly used is present whole; the line's last page is
    // not a whole one).
    const struct
    {
        int latency;
        std::size_t pages;
    } cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {5000, 5}, {48001, 46}, {200000, 46}};
    for (const auto& c : cases)
    {
        OutputGuard guard;
        prepareGuard (guard, OutputGuard::raisedCosine, 2, 512, 48001, 48000.0, 10.0);
        presentGuardLines (guard, c.latency);
        ASSERT_EQ (guard.channels.size(), 2u);
        for (const auto& channel : guard.channels)
            EXPECT_EQ (residentGuardPages (channel), c.pages) << c.latency;
    }
}
} // namespace
} // namespace halvek::drums::testing
