// Drum maps through the processor with its kit host's threads: a note learned by playing it after
// the learn action (from the host or the on-screen keys), and the empty choke lines of a kit map
// completed from the kit's own mapping.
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

TEST_F (ProcessorMaps, AKeyOfTheOnScreenKeyboardIsLearnedAndPlaysWhicheverChannelIsChosen)
{
    writeKit ("Kit A", [] (Json&) {});
    auto processor = loadedProcessor (testProduct(), "Kit A");
    processor->state_.midiChannel.set (10);
    constexpr int learned = 40;
    auto& maps = processor->surface.drumMaps;
    maps.toggleNoteLearn ("kick", 1);
    processor->injectNoteOn (learned, 90);
    run (*processor, 512, 512);
    processor->tick();
    EXPECT_FALSE (maps.learnArmed.load());
    EXPECT_EQ (maps.notesOf ("kick"), std::make_pair (RenderKit::kickNote, learned));

    run (*processor, RenderKit::sampleFrames + 4096, 4096);
    processor->injectNoteOn (learned, 100);
    const auto out = run (*processor, 4096, 512);
    EXPECT_GT (out[0][2048], 0.1f) << "the key plays on channel 10 as well";
}

TEST_F (ProcessorMaps, AnEmptyChokeLineOfTheKitMapIsCompletedFromTheKitsMapping)
{
    // A second crash choke that the kit's own map "Kiru Vazez" plays on 51.
    writeKit ("Kit C",
              [] (Json& json)
              {
                  json["triggers"].push_back (sampler::testing::triggerJson ("ride_choke", "crash", "choke"));
                  auto own = json["mappings"][0];
                  own["name"] = "Kiru Vazez";
                  own["notes"]["ride_choke"] = {51};
                  json["mappings"].push_back (own);
              });
    auto product = testProduct();
    product.chokeIds = {"ride_choke", "splash_choke", "stack_choke"};

    struct Case
    {
        const char* name;
        DrumProduct product;
        bool choked;
    };
    for (const auto& c : {Case{"completable", product, true}, Case{"not completable", testProduct(), false}})
    {
        SCOPED_TRACE (c.name);
        // A stored map of the kit whose choke line was left empty.
        auto processor = std::make_unique<TestDrumProcessor> (c.product);
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        processor->setNonRealtime (true);
        processor->prepareToPlay (RenderKit::rate, 512);
        processor->state_.mapName.set ("Kiru Vazez");
        processor->state_.mapUser.set (false);
        processor->state_.noteMap.set ("kick=36\ncrash=49\nride_choke=\n");
        processor->loadKit (kitFile ("Kit C"));
        ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();

        // The crash, then 51 while it sounds.
        const auto out = run (*processor, 16384, 512,
                              {noteOn (0, RenderKit::crashNote, 100), noteOn (4096, 51, 100)});
        ASSERT_GT (out[0][2048], 0.1f);
        if (c.choked)
            EXPECT_NEAR (out[0][16000], 0.0f, 1e-6f) << "51 plays the choke";
        else
            EXPECT_NEAR (out[0][16000], out[0][2048], 1e-6f) << "51 plays nothing";
    }
}
} // namespace
} // namespace halvek::drums::testing
