// Grooves from the kit, user and linked folders loaded by the processor's groove loader and played
// through processBlock: the file's "GM" notes are translated to the kit's "Kiru Vazez" map and
// land on their frames; a groove swapped while blocks render allocates nothing.
#include "grooves/testing/MidiBytes.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
// GM's kick notes 35 and 36 on beats one and three of a 4/4 bar at 480 ticks. Untranslated, 35
// would play the fixture's roll trigger.
std::string gmKicks()
{
    TrackBytes track;
    track.noteOn (0, 35, 100).noteOff (240, 35).noteOn (720, 36, 100).noteOff (240, 36).endOfTrack (720);
    return MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
}

class GrooveLoadingThroughTheProcessor : public DrumProcessorTest
{
protected:
    void bindGrooves (DrumProcessor& processor)
    {
        auto record = kits.back()->kit;
        sampler::Mapping gm{"GM", {{triggerIndex (record, "kick"), {35, 36}}}};
        sampler::Mapping own{"Kiru Vazez",
                             {{triggerIndex (record, "kick"), {RenderKit::kickNote}},
                              {triggerIndex (record, "kick_roll"), {RenderKit::rollNote}}}};
        record.mappings = {own, gm};
        mapKit = std::make_shared<const MapKit> (MapKit{record, kitPath()});
        processor.surface.drumMaps.kitHost = [this] { return mapKit; };
        processor.surface.drumMaps.mapName = [] { return std::string ("Kiru Vazez"); };
        processor.surface.userGroovesFolder = env.root().getChildFile ("User");
        processor.grooveLoader.settings.groove = [this] { return groove; };
        processor.grooveLoader.settings.grooveData = [this] { return grooveData; };
        processor.grooveLoader.settings.setGrooveData = [this] (const std::string& v) { grooveData = v; };
    }

    std::shared_ptr<const MapKit> mapKit;
    std::string groove, grooveData;
};

TEST_F (GrooveLoadingThroughTheProcessor, GroovesFromEveryFolderPlayTranslatedNotesOnTheirFrames)
{
    const auto bytes = gmKicks();
    const auto write = [&bytes] (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
    };
    write (env.root().getChildFile ("grooves/Rock/groove 100bpm.mid"));
    write (env.root().getChildFile ("User/Mine/a.mid"));
    write (env.root().getChildFile ("Links/Fills/b.mid"));

    for (const std::string id :
         {"Rock/groove 100bpm.mid", "User Grooves/Mine/a.mid", "Linked Grooves/Fills/b.mid"})
    {
        auto processor = makeProcessor (4096);
        publish (*processor);
        bindGrooves (*processor);
        processor->surface.setGrooveLinks (env.root().getChildFile ("Links/Fills").getFullPathName());
        groove = id;
        processor->loadGroove();
        ASSERT_NE (processor->grooves.publishedGroove.load(), nullptr) << id;
        // 375 BPM at 48 kHz: 1/16 tick per frame, beat three 15360 frames on, the bar 30720.
        processor->grooves.tempoSetting = 375.0f;
        processor->parameters.groovePlay->setValueNotifyingHost (1.0f);
        const auto out = run (*processor, 50000, 4096);
        EXPECT_EQ (onsets (out[0]), (std::vector<std::int64_t>{0, 15360, 30720, 46080})) << id;
        EXPECT_EQ (processor->grooves.grooveTempo.load(), id.rfind ("Rock/", 0) == 0 ? 100.0f : 0.0f) << id;
    }
}

TEST_F (GrooveLoadingThroughTheProcessor, AGrooveSwappedBetweenBlocksIsRetiredAndFreedLater)
{
    const auto bytes = gmKicks();
    env.root().getChildFile ("grooves").createDirectory();
    env.root().getChildFile ("grooves/a.mid").replaceWithData (bytes.data(), bytes.size());
    env.root().getChildFile ("grooves/b.mid").replaceWithData (bytes.data(), bytes.size());
    auto processor = makeProcessor (512);
    publish (*processor);
    bindGrooves (*processor);
    processor->grooves.tempoSetting = 375.0f;
    processor->parameters.groovePlay->setValueNotifyingHost (1.0f);
    groove = "a.mid";
    processor->loadGroove();
    run (*processor, 2048, 512, {},
         [&] (std::int64_t start)
         {
             if (start == 1024)
             {
                 groove = "b.mid";
                 processor->loadGroove();
                 EXPECT_EQ (processor->grooveLoader.retiredCount(), 1u);
             }
         });
    processor->freeRetiredGrooves();
    EXPECT_EQ (processor->grooveLoader.retiredCount(), 0u);
    EXPECT_EQ (processor->grooves.acknowledgedGroove.load(), processor->grooveLoader.current());
}

TEST_F (GrooveLoadingThroughTheProcessor, WithoutAHostTempoTheOriginalTempoSwitchPlaysTheGrooveAtItsOwnTempo)
{
    const auto bytes = gmKicks();
    const auto file = env.root().getChildFile ("grooves/Rock/groove 100bpm.mid");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
    auto processor = makeProcessor (4096);
    publish (*processor);
    bindGrooves (*processor);
    groove = "Rock/groove 100bpm.mid";
    processor->loadGroove();
    ASSERT_EQ (processor->grooves.grooveTempo.load(), 100.0f);
    ASSERT_EQ (processor->state_.tempo.get(), 120.0f);

    // No play head: the host gives no tempo. The switch is turned on, the timer ticks.
    processor->parameters.grooveOrigBpm->setValueNotifyingHost (1.0f);
    run (*processor, 4096, 4096);
    processor->tick();
    EXPECT_EQ (processor->state_.tempo.get(), 100.0f);

    // 100 BPM at 48 kHz: a beat is 28800 frames, beat three 57600 frames on.
    processor->parameters.groovePlay->setValueNotifyingHost (1.0f);
    const auto out = run (*processor, 61440, 4096);
    EXPECT_EQ (onsets (out[0]), (std::vector<std::int64_t>{0, 57600}));
    EXPECT_EQ (processor->grooves.tempoInUse.load(), 100.0f);
}

TEST_F (GrooveLoadingThroughTheProcessor, AGroovePublishedAndClearedWithinOneBlockIsFreedOnlyAfterTheRenderPassedIt)
{
    const auto bytes = gmKicks();
    env.root().getChildFile ("grooves").createDirectory();
    env.root().getChildFile ("grooves/a.mid").replaceWithData (bytes.data(), bytes.size());
    auto processor = makeProcessor (512);
    publish (*processor);
    bindGrooves (*processor);
    run (*processor, 512, 512); // the render has taken up "no groove"

    // Chosen and cleared again before the next block: the render may have read the groove in
    // between, so it is kept until a block has begun after the clearing.
    groove = "a.mid";
    processor->loadGroove();
    ASSERT_NE (processor->grooves.publishedGroove.load(), nullptr);
    groove.clear();
    processor->loadGroove();
    ASSERT_EQ (processor->grooves.publishedGroove.load(), nullptr);
    EXPECT_EQ (processor->grooveLoader.retiredCount(), 1u);
    processor->freeRetiredGrooves();
    EXPECT_EQ (processor->grooveLoader.retiredCount(), 1u);

    run (*processor, 512, 512);
    processor->freeRetiredGrooves();
    EXPECT_EQ (processor->grooveLoader.retiredCount(), 0u);
}
} // namespace
} // namespace halvek::drums::testing
