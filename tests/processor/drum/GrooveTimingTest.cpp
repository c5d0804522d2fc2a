// Groove events through processBlock: a published groove plays its notes on their frames, loops
// inside a block at the loop end and keeps its place when the tempo changes.
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
GroovePattern kickOnBeatsOneAndThree()
{
    GroovePattern pattern;
    pattern.ticksPerQuarter = 480;
    pattern.lengthTicks = 1920;
    pattern.events = { { 0, 0x99, RenderKit::kickNote, 100 },   { 240, 0x89, RenderKit::kickNote, 0 },
                       { 960, 0x99, RenderKit::kickNote, 100 }, { 1200, 0x89, RenderKit::kickNote, 0 },
                       { 1920, 0x99, RenderKit::kickNote, 100 } }; // at the loop length: never played
    return pattern;
}

TEST_F (DrumProcessorTest, GrooveNotesLandOnTheirFramesAcrossLoopEndsAndATempoChange)
{
    // 375 BPM at 48 kHz and 480 ticks per quarter: 1/16 tick per frame, a bar of 30720 frames,
    // so the loop ends inside a 4096-frame block. At 750 BPM: 1/8 tick per frame.
    const GroovePattern pattern = kickOnBeatsOneAndThree();
    auto processor = makeProcessor (4096);
    publish (*processor);
    processor->grooves.tempoSetting = 375.0f;
    processor->grooves.publishedGroove = &pattern;
    processor->parameters.groovePlay->setValueNotifyingHost (1.0f);

    constexpr std::int64_t change = 9 * 4096; // 36864: tick 384 of the second pass
    const auto out = run (*processor, 60000, 4096, {}, [&] (std::int64_t start) {
        if (start == change)
            processor->grooves.tempoSetting = 750.0f;
    });
    // Before: 0, 15360, 30720 (the loop). After: tick 960 is (960 - 384) x 8 frames on, the
    // pass ends (1920 - 384) x 8 frames on, and the third pass has its beat three at + 7680.
    const std::vector<std::int64_t> expected { 0, 15360, 30720, change + 4608, change + 12288, change + 12288 + 7680 };
    EXPECT_EQ (onsets (out[0]), expected);
    EXPECT_EQ (processor->grooves.acknowledgedGroove.load(), &pattern);
    EXPECT_EQ (processor->grooves.tempoInUse.load(), 750.0f);
}

TEST_F (DrumProcessorTest, GrooveNoteAtTheFrameOfAHostNotePlaysBesideIt)
{
    GroovePattern pattern;
    pattern.lengthTicks = 1920;
    pattern.events = { { 0, 0x99, RenderKit::kickNote, 30 } };
    auto processor = makeProcessor (512);
    publish (*processor);
    processor->grooves.publishedGroove = &pattern;
    processor->parameters.groovePlay->setValueNotifyingHost (1.0f);
    const auto out = run (*processor, 512, 512, { { 0, 0x99, RenderKit::kickNote, 120 } });
    EXPECT_EQ (processor->noteOnCount.load(), 2);
    EXPECT_GT (out[0][0], kickLevel (1, 0) + 0.1f);
}
} // namespace
} // namespace halvek::drums::testing
