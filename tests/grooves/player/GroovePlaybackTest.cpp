// Groove playback around the player: the tempo in use, pattern take-over, the play switch, the
// host transport and the block's event list.
#include "grooves/player/GroovePlayback.h"

#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace halvek::drums
{
namespace
{
using sampler::MidiEvent;

// Drives GroovePlayback block by block without an audio device and checks the events and the state
// it leaves behind. A test publishes a pattern through publishedGroove, calls renderGroove with a
// host transport and the controls, and then reads the list, acknowledgedGroove and the player. The
// playback keeps its state from block to block, so the order of the render calls is part of each
// test. Patterns are passed by pointer and have to outlive the renders that use them.
constexpr double rate = 48000.0;
// The values are the play switch, the speed choice and the switch for the groove's own tempo.
const GrooveControls playing { 1.0f, 1.0f, 0.0f };
const GrooveControls stopped { 0.0f, 1.0f, 0.0f };

// Kick on every beat of one 4/4 bar at 480 ticks per quarter, held for 120 ticks.
GroovePattern kicks (std::uint8_t note = 36)
{
    GroovePattern p;
    // Four beats of 480 ticks make 1920. The last note-off is at 3 * 480 + 120 = 1560, so no note
    // is held across the loop point.
    p.lengthTicks = 1920;
    for (std::uint64_t beat = 0; beat < 4; ++beat)
    {
        p.events.push_back ({ beat * 480, 0x99, note, 100 });
        p.events.push_back ({ beat * 480 + 120, 0x89, note, 0 });
    }
    return p;
}

struct Block
{
    std::vector<MidiEvent> events;

    int countOf (int status) const
    {
        // The whole status byte is compared, channel included, so 0x99 counts note-ons on that one
        // channel.
        return (int) std::count_if (events.begin(), events.end(), [&] (const MidiEvent& e) { return e.status == status; });
    }
};

Block render (GroovePlayback& g, int n, const HostTransport& host, const GrooveControls& controls)
{
    // The list starts with its full room of 2048 and is then cut to the returned count, so the
    // block holds only what was written.
    std::vector<MidiEvent> list (2048);
    const int count = g.renderGroove (n, list.data(), 0, 2048, host, controls, rate);
    list.resize ((size_t) count);
    return { list };
}

struct FakePlayHead : juce::AudioPlayHead
{
    // Empty until a test assigns it, which stands for a play head that has no position to give.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace

struct TempoCase
{
    const char* what;
    HostTransport host;
    float originalTempo;
    float grooveTempo;
    float setting;
    double tempo;
    bool usingGrooveTempo;
};

class GrooveTempo : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P (GrooveTempo, ChoosesHostGrooveOrSettingTempo)
{
    const auto& c = GetParam();
    GroovePlayback g;
    g.grooveTempo = c.grooveTempo;
    g.tempoSetting = c.setting;
    const double tempo = g.effectiveTempo (c.host, { 1.0f, 1.0f, c.originalTempo });
    // The tolerance is needed because the settings are floats, and 90.005 as a float is not
    // exactly the double in the table.
    EXPECT_NEAR (tempo, c.tempo, 1e-4) << c.what;
    // effectiveTempo also stores its choice in the fields checked here, so each call changes what
    // the playback reports.
    EXPECT_FLOAT_EQ (g.tempoInUse.load(), (float) tempo) << c.what;
    EXPECT_EQ (g.usingGrooveTempo.load(), c.usingGrooveTempo) << c.what;
    EXPECT_EQ (g.hostTempoKnown.load(), c.host.valid && c.host.bpm > 0.0) << c.what;
}

// The groove's tempo replaces a known host tempo only while the host is stopped, the switch is on
// and the groove names a tempo. Without a host tempo the setting is used, and it counts as the
// groove's tempo if it is close enough: 90.005 matches 90, 100 does not. An invalid transport is
// ignored as a whole, so its 140 BPM plays no part.
INSTANTIATE_TEST_SUITE_P (
    Cases, GrooveTempo,
    ::testing::Values (
        TempoCase { "groove tempo while the host is stopped", { true, 120.0, false }, 1.0f, 90.0f, 100.0f, 90.0, true },
        TempoCase { "host tempo once the host plays", { true, 120.0, true }, 1.0f, 90.0f, 100.0f, 120.0, false },
        TempoCase { "no host tempo, setting matches the groove", { true, 0.0, false }, 1.0f, 90.0f, 90.005f, 90.005,
                    true },
        TempoCase { "no host tempo, setting differs", { true, 0.0, false }, 1.0f, 90.0f, 100.0f, 100.0, false },
        TempoCase { "original tempo switched off", { true, 120.0, false }, 0.0f, 90.0f, 100.0f, 120.0, false },
        TempoCase { "groove names no tempo", { true, 120.0, false }, 1.0f, 0.0f, 100.0f, 120.0, false },
        TempoCase { "no play head position", { false, 140.0, true }, 0.0f, 0.0f, 100.0f, 100.0, false }));

TEST (HostTransport, ReadsThePlayHeadAndTreatsANegativeTempoAsNone)
{
    EXPECT_FALSE (HostTransport::from (nullptr).valid);

    FakePlayHead head;
    EXPECT_FALSE (HostTransport::from (&head).valid);

    juce::AudioPlayHead::PositionInfo info;
    // The negative tempo must not make the transport invalid, because the playing flag beside it
    // is still wanted.
    info.setBpm (-30.0);
    info.setIsPlaying (true);
    head.position = info;
    auto host = HostTransport::from (&head);
    EXPECT_TRUE (host.valid);
    EXPECT_TRUE (host.playing);
    EXPECT_EQ (host.bpm, 0.0);

    info.setBpm (133.0);
    // The play head holds a copy of info, so the new tempo reaches it only by assigning again.
    head.position = info;
    EXPECT_EQ (HostTransport::from (&head).bpm, 133.0);
}

TEST (GroovePlayback, PlaySwitchStartsFromTickZeroAndStopsWithNoteOffs)
{
    const auto pattern = kicks();
    GroovePlayback g;
    g.tempoSetting = 120.0f;
    g.publishedGroove = &pattern;
    const HostTransport host;

    EXPECT_TRUE (render (g, 512, host, stopped).events.empty());

    // At 120 BPM and 48000 Hz a beat is 24000 frames, so 512 frames cover about 10 ticks. The kick
    // starts in this block, but its own note-off at tick 120 is not reached, so the 0x89 below can
    // only come from stopping.
    auto first = render (g, 512, host, playing);
    ASSERT_EQ (first.events.size(), 1u);
    EXPECT_EQ (first.events[0].offset, 0);
    EXPECT_EQ (first.events[0].status, 0x99);
    EXPECT_EQ (g.acknowledgedGroove.load(), &pattern);

    const auto off = render (g, 512, host, stopped);
    ASSERT_EQ (off.events.size(), 1u);
    EXPECT_EQ (off.events[0].status, 0x89);
    EXPECT_EQ (off.events[0].offset, 0);
    // -1 is the position of a player that is not running.
    EXPECT_EQ (g.player.positionTicks.load(), -1.0);

    auto again = render (g, 512, host, playing); // restarts at tick 0
    ASSERT_EQ (again.events.size(), 1u);
    EXPECT_EQ (again.events[0].status, 0x99);
}

TEST (GroovePlayback, NewPatternStopsTheOldNotesAndStartsAtOnce)
{
    const auto first = kicks (36);
    const auto second = kicks (38);
    GroovePlayback g;
    g.tempoSetting = 120.0f;
    g.publishedGroove = &first;
    const HostTransport host;
    render (g, 512, host, playing);

    // The first kick is still held here, since one block of 512 frames ends well before its
    // note-off.
    g.publishedGroove = &second;
    const auto block = render (g, 512, host, playing);
    ASSERT_EQ (block.events.size(), 2u);
    EXPECT_EQ (block.events[0].status, 0x89); // the old pattern's kick ends first
    EXPECT_EQ (block.events[0].data1, 36);
    EXPECT_EQ (block.events[1].status, 0x99); // the new pattern from its tick 0
    EXPECT_EQ (block.events[1].data1, 38);
    EXPECT_EQ (g.acknowledgedGroove.load(), &second);

    // Publishing no pattern while the play switch is on ends the held 38 and leaves the player
    // without a position.
    g.publishedGroove = nullptr;
    const auto none = render (g, 512, host, playing);
    EXPECT_EQ (none.countOf (0x89), 1);
    EXPECT_EQ (g.acknowledgedGroove.load(), nullptr);
    EXPECT_EQ (g.player.positionTicks.load(), -1.0);
}

TEST (GroovePlayback, HostTransportChangeStopsTheGrooveUntilTheTickClearsIt)
{
    const auto pattern = kicks();
    GroovePlayback g;
    g.publishedGroove = &pattern;
    const HostTransport still { true, 120.0, false };
    const HostTransport rolling { true, 120.0, true };

    // The first block with a stopped host does not count as a change, so the groove starts.
    render (g, 512, still, playing);
    EXPECT_TRUE (g.player.playing);
    EXPECT_FALSE (g.transportChanged.load());

    // The change is flagged in the same block that stops the player, and the kick held from the
    // block before gets its note-off at once.
    const auto block = render (g, 512, rolling, playing);
    EXPECT_TRUE (g.transportChanged.load());
    EXPECT_FALSE (g.player.playing);
    ASSERT_EQ (block.events.size(), 1u);
    EXPECT_EQ (block.events[0].status, 0x89);

    EXPECT_TRUE (render (g, 512, rolling, playing).events.empty()); // stays stopped while flagged

    g.transportChanged = false; // the processor's tick
    // The host was already rolling in the block before, so this is no new change and the pattern
    // starts again with a kick.
    const auto restarted = render (g, 512, rolling, playing);
    EXPECT_EQ (restarted.countOf (0x99), 1);
}

TEST (GroovePlayback, SpeedChoiceIsRoundedAndClamped)
{
    GroovePlayback g;
    const HostTransport host;
    // Halves round up; a value that is no number takes the first speed.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 0.4f, 0 }, { 1.6f, 2 }, { 7.0f, 2 }, { -3.0f, 0 },
                                            { 0.49f, 0 }, { 0.5f, 1 }, { 1.0f, 1 }, { 1.49f, 1 }, { 1.5f, 2 },
                                            { -0.5f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& [speed, index] : cases)
    {
        // No pattern is published, which shows that the speed is taken over even when nothing
        // plays.
        render (g, 16, host, { 1.0f, speed, 0.0f });
        EXPECT_EQ (g.player.speedIndex, index) << speed;
    }
}

TEST (GroovePlayback, EventsAreAppendedOnlyWhileTheListHasRoom)
{
    const auto pattern = kicks();
    GroovePlayback g;
    g.tempoSetting = 120.0f;
    g.publishedGroove = &pattern;
    MidiEvent list[8] {};
    list[6].status = 0xB0;
    // 96000 frames are a whole bar at 120 BPM, with more events than the one free slot can take.
    // The 7 says how many entries are already there, and the result is the new total, not the
    // number added.
    const int count = g.renderGroove (96000, list, 7, 8, HostTransport {}, playing, rate);
    EXPECT_EQ (count, 8);
    EXPECT_EQ (list[6].status, 0xB0); // what was there stays
    EXPECT_EQ (list[7].status, 0x99);
}

TEST (GroovePlayback, RenderAllocatesNothing)
{
    const auto first = kicks (36);
    const auto second = kicks (38);
    GroovePlayback g;
    g.tempoSetting = 120.0f;
    g.publishedGroove = &first;
    // The list is made before the counting starts, so only what renderGroove itself allocates is
    // counted.
    std::vector<MidiEvent> list (2048);
    const HostTransport still { true, 120.0, false };
    const HostTransport rolling { true, 100.0, true };

    // The 400 blocks pass through the costly moments in turn: a new pattern at 100, the host
    // starting at 200, which stops the groove and sets the flag, and the restart at 300 once the
    // flag is cleared.
    const auto count = test::countAllocations ([&] {
        for (int block = 0; block < 400; ++block)
        {
            if (block == 100)
                g.publishedGroove = &second;
            if (block == 300)
                g.transportChanged = false;
            g.renderGroove (512, list.data(), 0, 2048, block < 200 ? still : rolling, playing, rate);
        }
    });
    EXPECT_EQ (count.total(), 0);
}
} // namespace halvek::drums
