// The kit surface's source-map hook through the processor: after the surface saved its source-map
// table, the current groove is loaded again through its new source map, and only when that map
// changed.
#include "grooves/testing/MidiBytes.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
// GM's kick notes 35 and 36 at 480 ticks a quarter.
std::string gmKicks()
{
    TrackBytes track;
    track.noteOn (0, 35, 100).noteOff (240, 35).noteOn (720, 36, 100).noteOff (240, 36).endOfTrack (720);
    return MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
}

std::vector<int> notesOf (const GroovePattern* groove)
{
    std::vector<int> notes;
    if (groove != nullptr)
        for (const auto& event : groove->events)
            if ((event.status & 0xf0) == 0x90 && event.data2 > 0)
                notes.push_back (event.data1);
    return notes;
}

class SourceMapsHookTest : public DrumProcessorTest
{
};

TEST_F (SourceMapsHookTest, ASavedTableReloadsTheGrooveOnlyWhenItsSourceMapChanged)
{
    const auto bytes = gmKicks();
    const auto grooveFile = env.root().getChildFile ("User/Mine/a.mid");
    ASSERT_TRUE (grooveFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (grooveFile.replaceWithData (bytes.data(), bytes.size()));
    const auto cache = env.root().getChildFile ("cache");
    ASSERT_TRUE (cache.createDirectory());
    const auto table = cache.getChildFile ("source-maps.txt");

    auto processor = makeProcessor (4096);
    publish (*processor);
    // The kit's own map plays the kick on 36 and the roll on 35; "GM" puts both kicks on the kick.
    auto record = kits.back()->kit;
    sampler::Mapping own{"Kiru Vazez",
                         {{triggerIndex (record, "kick"), {RenderKit::kickNote}},
                          {triggerIndex (record, "kick_roll"), {RenderKit::rollNote}}}};
    sampler::Mapping gm{"GM", {{triggerIndex (record, "kick"), {35, 36}}}};
    record.mappings = {own, gm};
    const auto mapKit = std::make_shared<const MapKit> (MapKit{record, kitPath()});
    processor->surface.drumMaps.kitHost = [mapKit] { return mapKit; };
    processor->surface.drumMaps.mapName = [] { return std::string ("Kiru Vazez"); };
    processor->surface.userGroovesFolder = env.root().getChildFile ("User");
    processor->surface.setCacheFolder (cache.getChildFile ("favourites.txt"));

    processor->state_.groove.set ("User Grooves/Mine/a.mid");
    const auto* first = processor->grooves.publishedGroove.load();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (notesOf (first), (std::vector<int>{RenderKit::kickNote, RenderKit::kickNote})) << "read as GM";

    // A table that leaves this groove's map as it was reloads nothing.
    ASSERT_TRUE (table.replaceWithText ("User Grooves/Other\tKiru Vazez\n"));
    processor->surface.onSourceMapsSaved();
    EXPECT_EQ (processor->grooves.publishedGroove.load(), first);
    EXPECT_EQ (processor->state_.grooveMap.get(), "");

    // The groove's folder now says it was written for the kit's own map: 35 plays the roll.
    ASSERT_TRUE (table.replaceWithText ("User Grooves/Mine\tKiru Vazez\n"));
    // The table is read again when its time changed, to the millisecond.
    ASSERT_TRUE (
        table.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10)));
    processor->surface.onSourceMapsSaved();
    const auto* second = processor->grooves.publishedGroove.load();
    EXPECT_NE (second, first);
    EXPECT_EQ (notesOf (second), (std::vector<int>{RenderKit::rollNote, RenderKit::kickNote}));
    EXPECT_EQ (processor->state_.grooveMap.get(), "Kiru Vazez");

    // Saved again unchanged: the groove stays as loaded.
    processor->surface.onSourceMapsSaved();
    EXPECT_EQ (processor->grooves.publishedGroove.load(), second);
}
} // namespace
} // namespace halvek::drums::testing
