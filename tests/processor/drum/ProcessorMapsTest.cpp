// Drum maps through the processor with its kit host's threads: a note learned by playing it after
// the learn action.
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

namespace halvek::drums::testing
{
namespace
{
class ProcessorMaps : public DrumProcessorTest
{
protected:
    std::unique_ptr<TestDrumProcessor> loadedProcessor (DrumProduct product, const std::string& kitName)
    {
        auto processor = std::make_unique<TestDrumProcessor> (std::move (product));
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        processor->setNonRealtime (true);
        processor->prepareToPlay (RenderKit::rate, 512);
        processor->loadKit (kitFile (kitName));
        EXPECT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
        return processor;
    }

    // The master's left channel 2048 frames after the note is played at frame 0.
    float levelOf (DrumProcessor& processor, int note)
    {
        const auto out = run (processor, 4096, 512, {noteOn (0, note, 100)});
        run (processor, RenderKit::sampleFrames + 4096, 4096); // until it has ended
        return out[0][2048];
    }
};

TEST_F (ProcessorMaps, ANotePlayedAfterTheLearnActionIsLearnedAtTheNextTick)
{
    writeKit ("Kit A", [] (Json&) {});
    auto processor = loadedProcessor (testProduct(), "Kit A");
    constexpr int learned = 40; // plays nothing in the kit's map
    ASSERT_EQ (levelOf (*processor, learned), 0.0f);

    auto& maps = processor->surface.drumMaps;
    maps.toggleNoteLearn ("kick", 1);
    run (*processor, 512, 512, {noteOn (100, learned, 90)});
    processor->tick();

    EXPECT_TRUE (maps.pendingTrigger.empty());
    EXPECT_FALSE (maps.learnArmed.load());
    EXPECT_EQ (maps.notesOf ("kick"), std::make_pair (RenderKit::kickNote, learned));
    EXPECT_GT (levelOf (*processor, learned), 0.1f) << "the learned note plays the kick";

    // Disarmed: the next note is no learn.
    run (*processor, 512, 512, {noteOn (100, 41, 90)});
    processor->tick();
    EXPECT_EQ (maps.notesOf ("kick"), std::make_pair (RenderKit::kickNote, learned));
}
} // namespace
} // namespace halvek::drums::testing
