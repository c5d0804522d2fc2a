// The kit surface: read offsets taken from a kit description's returns, and state ids answered
// through the stores it was attached to.
#include "grooves/surface/KitSurface.h"
#include "grooves/surface/ReturnReadOffsets.h"
#include "tests/params/ids/KitFixture.h"
#include "tests/params/stateids/TestStores.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Checks how a KitSurface answers string ids such as "bus:vazez.pan", and how it takes in read
// offsets and cache file paths. The surface reaches its stores by the pointers given to attach(),
// so kit and stores are declared before it and outlive it. The fixture fills two insert chains,
// attaches them and publishes a kit, and its tests then just read. The other surface tests build
// their own, some with nothing attached, to pin down the empty answers.
TEST (ReturnReadOffsets, OnlyObjectsWithANumericOffsetCount)
{
    // Two of the six entries survive. The string "-3" is not converted, levelOffsetDb does not
    // stand in for a missing read offset, and entries that are not objects are passed over without
    // spoiling the rest.
    const auto returns = juce::JSON::parse (R"([
        { "id": "room", "readOffsetDb": -2.5, "levelOffsetDb": 1 },
        { "id": "plate", "levelOffsetDb": 3 },
        { "id": "hall", "readOffsetDb": 4 },
        { "id": "text", "readOffsetDb": "-3" },
        "room",
        7 ])");
    EXPECT_EQ (returnReadOffsetsOf (returns), (std::map<std::string, float> { { "room", -2.5f }, { "hall", 4.0f } }));
    EXPECT_TRUE (returnReadOffsetsOf (juce::var()).empty());
    EXPECT_TRUE (returnReadOffsetsOf (juce::JSON::parse (R"({ "room": 1 })")).empty());
}

TEST (KitSurface, AppliedOffsetsReplaceThePreviousOnesWhole)
{
    KitSurface surface;
    surface.applyReturnReadOffsets (juce::JSON::parse (R"([ { "id": "room", "readOffsetDb": -2 } ])"));
    const auto room = *mixer::parseParameterId ("return:room.volume");
    // The offset is added to the shown value: -3.0 + -2 reads as -5.0 dB.
    EXPECT_EQ (surface.formatMixerValue (room, -3.0f), "-5.0 dB");

    // Had the maps been merged, room would keep its -2 and the size would be 2.
    surface.applyReturnReadOffsets (juce::JSON::parse (R"([ { "id": "plate", "readOffsetDb": 1 } ])"));
    EXPECT_EQ (surface.returnReadOffsets.size(), 1u);
    EXPECT_EQ (surface.formatMixerValue (room, -3.0f), "-3.0 dB");
}

TEST (KitSurface, AnswersStateIdsThroughTheStoresItWasAttachedTo)
{
    const auto kit = test::makeIdKit();
    test::TestKitHost kitHost;
    test::TestMixer mixer;
    mixer.kit = &kit;
    mixer.values["bus:vazez.pan"] = 0.25f;

    KitSurface surface;
    // Nothing is attached yet, so the name is empty and the value 0, although the mixer already
    // holds 0.25.
    EXPECT_EQ (surface.stateName ("bus:vazez.pan"), "");
    EXPECT_EQ (surface.stateValue ("bus:vazez.pan"), 0.0f);

    // Position decides which store a pointer is: kit host first, inserts second, mixer fourth. A
    // null leaves that store out.
    surface.attach ({ &kitHost, nullptr, nullptr, &mixer });
    kitHost.publish (&kit);
    EXPECT_EQ (surface.stateName ("bus:vazez.pan"), "Vazez Pan");
    EXPECT_EQ (surface.stateValue ("bus:vazez.pan"), 0.25f);
    EXPECT_EQ (surface.formatMixerValue (*surface.mixerAddress ("bus:vazez.pan"), 0.25f), "<25");
}

InsertState insertOf (const std::string& type, std::map<std::string, float> params = {})
{
    InsertState state;
    state.type = type;
    state.params = std::move (params);
    return state;
}

// The kit is declared first and so destroyed last, because the host is given its address.
class KitSurfaceInserts : public ::testing::Test
{
protected:
    KitSurfaceInserts()
    {
        // An insert id is the chain's key, the slot counted from 0, then the parameter:
        // "insert:bus:vazez.0.threshold" is the threshold of bus_comp. The two reverbs in one
        // chain tell a default set by slot from one set by type.
        inserts.stored = {
            { "return:room", { insertOf ("channel_eq"), insertOf ("reverb"), insertOf ("reverb") } },
            { "bus:vazez",
              { insertOf ("bus_comp", { { "threshold", -4.0f }, { "makeup", (float) 1e300 } }), insertOf ("fet_comp"),
                insertOf ("future_kind") } },
        };
        surface.attach ({ &kitHost, &inserts, nullptr, nullptr });
        kitHost.publish (&kit);
    }

    const sampler::KitDescription kit = test::makeIdKit();
    test::TestKitHost kitHost;
    test::TestInserts inserts;
    KitSurface surface;
};

TEST_F (KitSurfaceInserts, DescribesParametersAsTheCatalogueDoes)
{
    const auto threshold = surface.describeInsertParameter ("insert:bus:vazez.0.threshold");
    ASSERT_TRUE (threshold.has_value());
    // The description has the bare parameter id, and its default is 13 although the slot stores
    // -4: stored values play no part in it.
    EXPECT_EQ (threshold->id, "threshold");
    EXPECT_EQ (threshold->label, "Threshold");
    EXPECT_EQ (threshold->minValue, -20.0f);
    EXPECT_EQ (threshold->maxValue, 20.0f);
    EXPECT_EQ (threshold->defaultValue, 13.0f);
    EXPECT_EQ (threshold->unit, "dB");
    EXPECT_TRUE (threshold->primary);

    const auto ratio = surface.describeInsertParameter ("insert:bus:vazez.1.ratio");
    ASSERT_TRUE (ratio.has_value());
    EXPECT_EQ (ratio->choices, (std::vector<std::string> { "4:1", "8:1", "12:1", "20:1", "All" }));
    const auto harmonics = surface.describeInsertParameter ("insert:bus:vazez.1.harmonics");
    ASSERT_TRUE (harmonics.has_value());
    EXPECT_TRUE (harmonics->advanced);
    EXPECT_EQ (harmonics->offEnd, fx::InsertParamSpec::offAtMin);

    // The kit's own chain gives the room reverb of slot 1 its size as the default.
    EXPECT_EQ (surface.describeInsertParameter ("insert:return:room.1.size")->defaultValue, 0.7f);
    // Slot 2 is a reverb as well but reads 0.5, so the kit's default follows the slot, not the
    // type.
    EXPECT_EQ (surface.describeInsertParameter ("insert:return:room.2.size")->defaultValue, 0.5f);
    EXPECT_EQ (surface.describeInsertParameter ("insert:return:room.1.mix")->defaultValue, 1.0f);

    // In order: a parameter bus_comp lacks, an unknown type, a slot past the last one (2),
    // release_steps on a type without it, an id that is no insert, and an insert id without a
    // parameter.
    for (const char* id : { "insert:bus:vazez.0.nothing", "insert:bus:vazez.2.threshold", "insert:bus:vazez.3.threshold",
                            "insert:bus:vazez.1.release_steps", "bus:vazez.volume", "insert:bus:vazez.0" })
        EXPECT_FALSE (surface.describeInsertParameter (id).has_value()) << id;
}

TEST_F (KitSurfaceInserts, KeepsTheFixedDescriptions)
{
    struct Case
    {
        const char* id;
        const char* label;
        float maxValue;
        std::vector<std::string> choices;
        const char* unit;
    };
    // The value is an index into choices, so maxValue is one less than their count: six release
    // steps give 5. Bypass lists "On" first because at 0 the effect is not bypassed.
    const Case cases[] = {
        { "insert:bus:vazez.0.link", "Link", 1.0f, { "Off", "On" }, "" },
        { "insert:bus:vazez.2.bypass", "Bypass", 1.0f, { "On", "Off" }, "" }, // any kind, known or not
        { "insert:bus:vazez.0.release_steps", "Release", 5.0f, { "0.1", "0.2", "0.4", "0.8", "1.6", "Auto" }, "s" },
    };
    for (const auto& c : cases)
    {
        const auto spec = surface.describeInsertParameter (c.id);
        ASSERT_TRUE (spec.has_value()) << c.id;
        EXPECT_EQ (spec->label, c.label);
        EXPECT_EQ (spec->minValue, 0.0f);
        EXPECT_EQ (spec->maxValue, c.maxValue);
        EXPECT_EQ (spec->defaultValue, 0.0f);
        EXPECT_EQ (spec->choices, c.choices);
        EXPECT_EQ (spec->unit, c.unit);
        EXPECT_EQ (spec->scale, fx::InsertParamSpec::linear);
        EXPECT_TRUE (spec->primary);
        EXPECT_FALSE (spec->advanced);
        EXPECT_EQ (spec->offEnd, fx::InsertParamSpec::noOffEnd);
    }
}

TEST_F (KitSurfaceInserts, NamesAndValuesComeFromTheCatalogue)
{
    EXPECT_EQ (surface.stateValue ("insert:bus:vazez.0.threshold"), -4.0f);
    EXPECT_EQ (surface.stateValue ("insert:bus:vazez.0.makeup"), 0.0f); // 1e300 reads as the default
    // No ratio is stored, so the default shows, as it does for the output of fet_comp. The unknown
    // type has no default to offer and gives 0.
    EXPECT_EQ (surface.stateValue ("insert:bus:vazez.0.ratio"), 3.0f);
    EXPECT_EQ (surface.stateValue ("insert:bus:vazez.1.output"), -10.0f);
    EXPECT_EQ (surface.stateValue ("insert:bus:vazez.2.output"), 0.0f);
    EXPECT_EQ (surface.insertParameterName ("insert:bus:vazez.0.threshold", "threshold"), "Vazez Bus Comp Threshold");
    EXPECT_EQ (surface.insertParameterName ("insert:return:room.0.lf_freq", "lf_freq"), "Room EQ LF Freq");
}

TEST (KitSurface, TheCacheFolderPlacesTheGrooveFilesBesideTheFavourites)
{
    halvek::test::TestEnvironment env;
    const auto folder = env.root().getChildFile ("data");
    ASSERT_TRUE (folder.createDirectory());
    const auto favourites = folder.getChildFile ("favourites.txt");
    ASSERT_TRUE (folder.getChildFile ("source-maps.txt").replaceWithText ("User Grooves/Rock\tuser:Old\n"));

    KitSurface surface;
    surface.favouritesTime = surface.recentTime = 5;
    // Takes the favourites file, not its folder; the other two files are placed next to it.
    surface.setCacheFolder (favourites);
    EXPECT_EQ (surface.favouritesFile, favourites);
    EXPECT_EQ (surface.recentFile, folder.getChildFile ("recent.txt"));
    EXPECT_EQ (surface.sourceMaps.file, folder.getChildFile ("source-maps.txt"));
    EXPECT_EQ (surface.favouritesTime, -1);
    EXPECT_EQ (surface.recentTime, -1);
    EXPECT_EQ (surface.sourceMapOf ("User Grooves/Rock/a.mid"), "user:Old");

    surface.favouritesTime = surface.recentTime = 5;
    // source-maps.txt is still on disk, so the empty answer below shows that the loaded table was
    // dropped too.
    surface.setCacheFolder (juce::File());
    EXPECT_EQ (surface.favouritesFile, juce::File());
    EXPECT_EQ (surface.recentFile, juce::File());
    EXPECT_EQ (surface.sourceMaps.file, juce::File());
    EXPECT_EQ (surface.favouritesTime, -1);
    EXPECT_EQ (surface.recentTime, -1);
    EXPECT_EQ (surface.sourceMapOf ("User Grooves/Rock/a.mid"), "")
        << "the table read before goes with its file";
}

TEST (KitSurface, WithoutAKitHostHandsOutNoMeterTap)
{
    KitSurface surface;
    EXPECT_EQ (surface.meter ("master"), nullptr);
    EXPECT_EQ (surface.meterTapCount.load(), 0);
}
} // namespace
} // namespace halvek::drums
