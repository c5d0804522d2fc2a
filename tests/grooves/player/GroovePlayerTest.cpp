// The groove player: events land on the frames their ticks give at any block size, loop inside
// blocks, keep their place through tempo and speed changes, and stop with note-offs.
#include "grooves/player/GroovePlayer.h"

#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace halvek::drums
{
namespace
{
using sampler::MidiEvent;

// An event heard at an absolute frame.
struct Heard
{
    std::int64_t frame;
    int status;
    int note;

    bool operator== (const Heard&) const = default;
};

void PrintTo (const Heard& h, std::ostream* os)
{
    *os << "{" << h.frame << ", 0x" << std::hex << h.status << std::dec << ", " << h.note << "}";
}

// One bar of 4/4 at 480 ticks per quarter: a kick (note 36 on channel 10) on every beat, each
// released 120 ticks later, and one event past the loop end that must never play.
GroovePattern fourOnTheFloor()
{
    GroovePattern p;
    p.ticksPerQuarter = 480;
    p.lengthTicks = 1920;
    for (std::uint64_t beat = 0; beat < 4; ++beat)
    {
        p.events.push_back ({ beat * 480, 0x99, 36, 100 });
        p.events.push_back ({ beat * 480 + 120, 0x89, 36, 0 });
    }
    p.events.push_back ({ 1920, 0x99, 49, 127 });
    return p;
}

// Plays `totalFrames` frames in blocks of `block` and lists what was heard where.
std::vector<Heard> play (GroovePlayer& player, std::int64_t& frame, std::int64_t totalFrames, int block,
                         double tempo, double rate = 48000.0)
{
    std::vector<Heard> heard;
    std::vector<MidiEvent> out (256);
    const std::int64_t end = frame + totalFrames;
    while (frame < end)
    {
        const int n = (int) std::min<std::int64_t> (block, end - frame);
        const int count = player.render (n, out.data(), 256, tempo, rate);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_GE (out[(size_t) i].offset, 0);
            EXPECT_LT (out[(size_t) i].offset, n);
            heard.push_back ({ frame + out[(size_t) i].offset, out[(size_t) i].status, out[(size_t) i].data1 });
        }
        frame += n;
    }
    return heard;
}

// Where the kicks of `bars` bars must land: tick t of pass k sounds at the first frame at or after
// (k x 1920 + t) x 60 x rate / (480 x tempo), computed exactly in integers.
std::vector<Heard> kicksAt (int bars, std::int64_t tempo, std::int64_t rate)
{
    const auto frameOf = [&] (std::int64_t tick) {
        const std::int64_t num = tick * 60 * rate, den = 480 * tempo;
        return (num + den - 1) / den;
    };
    std::vector<Heard> expected;
    for (std::int64_t bar = 0; bar < bars; ++bar)
        for (std::int64_t beat = 0; beat < 4; ++beat)
        {
            expected.push_back ({ frameOf (bar * 1920 + beat * 480), 0x99, 36 });
            expected.push_back ({ frameOf (bar * 1920 + beat * 480 + 120), 0x89, 36 });
        }
    return expected;
}
} // namespace

struct Timing
{
    int block;
    std::int64_t tempo;
    std::int64_t rate;
};

class GrooveTiming : public ::testing::TestWithParam<Timing>
{
};

TEST_P (GrooveTiming, EventsLandOnTheirFramesAcrossLoopEnds)
{
    const auto c = GetParam();
    const auto pattern = fourOnTheFloor();
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;

    const std::int64_t barFrames = 1920 * 60 * c.rate / (480 * c.tempo);
    std::int64_t frame = 0;
    const auto heard = play (player, frame, 3 * barFrames, c.block, (double) c.tempo, (double) c.rate);
    EXPECT_EQ (heard, kicksAt (3, c.tempo, c.rate));
}

// At 120 BPM and 48 kHz a tick lasts 50 frames, a bar 96000: blocks of 1 and 64 frames, the
// engine's 512, a host's 4096, an odd size, and blocks longer than the whole pattern (it loops
// several times inside one block). Other tempos put ticks between frames: they round up.
INSTANTIATE_TEST_SUITE_P (Blocks, GrooveTiming,
                          ::testing::Values (Timing { 1, 120, 48000 }, Timing { 64, 120, 48000 },
                                             Timing { 512, 120, 48000 }, Timing { 4096, 120, 48000 },
                                             Timing { 1000, 120, 48000 }, Timing { 300000, 120, 48000 },
                                             Timing { 512, 100, 44100 }, Timing { 4096, 137, 48000 },
                                             Timing { 1, 137, 48000 }, Timing { 333, 93, 96000 },
                                             Timing { 2000000, 173, 44100 }));

TEST (GroovePlayer, ExactlyThreeBarsEndAtTheLoopStart)
{
    const auto pattern = fourOnTheFloor();
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;
    std::int64_t frame = 0;
    play (player, frame, 3 * 96000, 512, 120.0);
    const double position = player.positionTicks.load();
    EXPECT_LT (std::min (position, 1920.0 - position), 1e-6) << position;
}

TEST (GroovePlayer, AdvancesTwoHundredthsOfATickPerFrameAt120)
{
    const auto pattern = fourOnTheFloor();
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;
    MidiEvent out[256];
    player.render (5000, out, 256, 120.0, 48000.0);
    EXPECT_DOUBLE_EQ (player.ticksPerFrame, 0.02);
    EXPECT_NEAR (player.positionTicks.load(), 100.0, 1e-9);
}

struct RateChange
{
    const char* what;
    double tempoAfter;
    std::int32_t speedAfter;
    std::int64_t thirdBeatAt; // frame of the kick on tick 1440
};

class GrooveRateChange : public ::testing::TestWithParam<RateChange>
{
};

TEST_P (GrooveRateChange, KeepsThePositionAndCountsOnAtTheNewRate)
{
    const auto c = GetParam();
    const auto pattern = fourOnTheFloor();
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;

    // Half a bar at 120 BPM, x1: tick 960 at frame 48000.
    std::int64_t frame = 0;
    play (player, frame, 48000, 512, 120.0);
    EXPECT_NEAR (player.positionTicks.load(), 960.0, 1e-9);

    player.speedIndex = c.speedAfter;
    const auto heard = play (player, frame, 200000, 512, c.tempoAfter);
    ASSERT_FALSE (heard.empty()) << c.what;
    EXPECT_EQ (heard.front(), (Heard { 48000, 0x99, 36 })) << c.what; // the beat on tick 960
    ASSERT_GE (heard.size(), 3u);
    EXPECT_EQ (heard[2], (Heard { c.thirdBeatAt, 0x99, 36 })) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Changes, GrooveRateChange,
    ::testing::Values (RateChange { "same rate", 120.0, 1, 72000 },
                       RateChange { "half the tempo", 60.0, 1, 96000 },   // 0.01 ticks per frame
                       RateChange { "speed x2", 120.0, 2, 60000 },        // 0.04 ticks per frame
                       RateChange { "speed x1/2", 120.0, 0, 96000 },      // 0.01 ticks per frame
                       RateChange { "faster tempo", 240.0, 1, 60000 }));

TEST (GroovePlayer, StopSendsNoteOffsForSoundingNotesOnTheirChannels)
{
    GroovePattern pattern;
    pattern.lengthTicks = 1920;
    pattern.events = { { 0, 0x99, 36, 100 }, { 0, 0x92, 40, 90 }, { 0, 0x99, 36, 80 }, { 960, 0x89, 36, 0 } };
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;

    MidiEvent out[256];
    EXPECT_EQ (player.render (512, out, 256, 120.0, 48000.0), 3);
    EXPECT_TRUE (player.hasSoundingNotes());

    player.playing = false;
    player.flushNotes = true;
    const int count = player.render (512, out, 256, 120.0, 48000.0);
    ASSERT_EQ (count, 2);
    EXPECT_EQ (out[0].offset, 0);
    EXPECT_EQ (out[0].status, 0x89);
    EXPECT_EQ (out[0].data1, 36);
    EXPECT_EQ (out[1].status, 0x82);
    EXPECT_EQ (out[1].data1, 40);
    EXPECT_FALSE (player.hasSoundingNotes());
    EXPECT_EQ (player.positionTicks.load(), -1.0);
}

TEST (GroovePlayer, SurplusEventsOfABlockAreDroppedButTheirNotesStillEnd)
{
    GroovePattern pattern;
    pattern.lengthTicks = 1920;
    for (std::uint64_t i = 0; i < 300; ++i)
        pattern.events.push_back ({ i, 0x90, (std::uint8_t) (i % 128), 100 });
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;

    MidiEvent out[256];
    EXPECT_EQ (player.render (48000, out, 256, 120.0, 48000.0), 256);

    player.playing = false;
    player.flushNotes = true;
    EXPECT_EQ (player.render (512, out, 256, 120.0, 48000.0), 128); // every note got a note-on
}

struct Unplayable
{
    const char* what;
    double tempo;
    double rate;
    std::uint64_t lengthTicks;
    std::int32_t ticksPerQuarter;
};

class GrooveUnplayable : public ::testing::TestWithParam<Unplayable>
{
};

TEST_P (GrooveUnplayable, PlaysNothingButStillSendsPendingNoteOffs)
{
    const auto c = GetParam();
    GroovePattern pattern = fourOnTheFloor();
    pattern.lengthTicks = c.lengthTicks;
    pattern.ticksPerQuarter = c.ticksPerQuarter;
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;
    player.noteCount[42] = 1;
    player.noteChannel[42] = 9;
    player.flushNotes = true;

    MidiEvent out[256];
    ASSERT_EQ (player.render (512, out, 256, c.tempo, c.rate), 1) << c.what;
    EXPECT_EQ (out[0].status, 0x89);
    EXPECT_EQ (out[0].data1, 42);
    EXPECT_EQ (player.positionTicks.load(), -1.0) << c.what;
    EXPECT_EQ (player.render (512, out, 256, c.tempo, c.rate), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, GrooveUnplayable,
                          ::testing::Values (Unplayable { "tempo 0", 0.0, 48000.0, 1920, 480 },
                                             Unplayable { "tempo 10000", 10000.0, 48000.0, 1920, 480 },
                                             Unplayable { "negative tempo", -5.0, 48000.0, 1920, 480 },
                                             Unplayable { "rate 0", 120.0, 0.0, 1920, 480 },
                                             Unplayable { "empty loop", 120.0, 48000.0, 0, 480 },
                                             Unplayable { "no resolution", 120.0, 48000.0, 1920, 0 },
                                             Unplayable { "loop shorter than a frame", 9999.0, 8000.0, 1,
                                                          960000 }));

TEST (GroovePlayer, WithoutAPatternPlaysNothing)
{
    GroovePlayer player;
    player.starting = true;
    MidiEvent out[4];
    EXPECT_EQ (player.render (512, out, 4, 120.0, 48000.0), 0);
    EXPECT_EQ (player.positionTicks.load(), -1.0);
}

TEST (GroovePlayer, RenderAllocatesNothing)
{
    const auto pattern = fourOnTheFloor();
    GroovePlayer player;
    player.pattern = &pattern;
    player.starting = true;
    MidiEvent out[256];
    const auto count = test::countAllocations ([&] {
        for (int block = 0; block < 1000; ++block)
            player.render (512, out, 256, block < 500 ? 120.0 : 97.0, 48000.0);
    });
    EXPECT_EQ (count.total(), 0);
}
} // namespace halvek::drums
