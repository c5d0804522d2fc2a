// Values and writes of state ids: which store each id reaches, in which order ids are recognised,
// and the clamps, roundings and undo labels of every write.
#include "params/stateids/StateIds.h"
#include "tests/params/ids/KitFixture.h"
#include "tests/params/stateids/TestStores.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Connects one StateIds to four test stores. GoogleTest builds a new fixture for each test, so
// writes and changed attachments do not carry over.
class StateValuesTest : public ::testing::Test
{
protected:
    StateValuesTest()
    {
        // Slot 4 ties the old trim key "@4" to the snare trigger, which the trim test relies on.
        kit.triggers[0].slot = 4;
        kitHost.publish (&kit);
        // The mixer has its own kit pointer, separate from the kit host, so a test can clear one
        // and leave the other.
        mixer.kit = &kit;
        // The compressor stores a release but no threshold, which leaves the threshold to the
        // catalogue default below. The reverb is in slot 1, so finding it takes a search by type.
        inserts.stored = { { "return:room", { test::makeInsert (1, "channel_eq"), test::makeInsert (2, "reverb", { { "size", 0.3f } }) } },
                           { "bus:kick", { test::makeInsert (3, "bus_comp", { { "release", 2.0f } }) } } };
        // Knows a default for one parameter alone; others give no value.
        ids.insertCatalogue.parameterDefault = [] (const std::string& type, const std::string& parameter) -> std::optional<float>
        {
            if (type == "bus_comp" && parameter == "threshold")
                return -20.0f;
            return std::nullopt;
        };
        ids.attach ({ &kitHost, &inserts, &tweaks, &mixer });
    }

    // Adds up the writes of all three stores, so a test can show that an id changed nothing
    // anywhere.
    std::size_t writeCount() const { return mixer.writes.size() + inserts.labels.size() + tweaks.labels.size(); }

    // The kit and the stores are declared before ids and so are destroyed after it; ids and the
    // hosts are given their addresses.
    sampler::KitDescription kit = test::makeIdKit();
    test::TestKitHost kitHost;
    test::TestMixer mixer;
    test::TestInserts inserts;
    test::TestTweaks tweaks;
    StateIds ids;
};

TEST_F (StateValuesTest, MixerIdsReachTheMixerHostWithItsKitAndWriteUnderTheirName)
{
    mixer.values["bus:kick.volume"] = -6.0f;
    EXPECT_EQ (ids.stateValue ("bus:kick.volume"), -6.0f);
    // The mixer records the kit passed with each read, which shows that ids hands on the kit of
    // the mixer.
    ASSERT_FALSE (mixer.reads.empty());
    EXPECT_EQ (mixer.reads.back(), &kit);

    ids.setStateValue ("bus:kick.send:room", -12.0f);
    ASSERT_EQ (mixer.writes.size(), 1u);
    EXPECT_EQ (mixer.writes[0].id, "bus:kick.send:room");
    // The undo label is the display name of the id, not a fixed text as for inserts and tweaks.
    EXPECT_EQ (mixer.writes[0].label, "Kick Room Send");
    EXPECT_EQ (mixer.writes[0].value, -12.0f);
}

TEST_F (StateValuesTest, MixerAddressesNeedTheMixerHostAndAChannelOfItsKit)
{
    EXPECT_TRUE (ids.mixerAddress ("bus:kick.volume"));
    EXPECT_TRUE (ids.mixerAddress ("master.volume"));
    EXPECT_FALSE (ids.mixerAddress ("bus:missing.volume"));
    EXPECT_FALSE (ids.mixerAddress ("bus:kick.send:missing"));
    // Piece curves are kept in the tweaks, so their ids are not mixer addresses although they
    // begin like one.
    EXPECT_FALSE (ids.mixerAddress ("piece:snare.curve"));

    // Without a kit no bus can be confirmed, but the link id of the master needs none.
    mixer.kit = nullptr;
    EXPECT_FALSE (ids.mixerAddress ("bus:kick.volume"));
    EXPECT_TRUE (ids.mixerAddress ("master.link:x"));

    // A new attach replaces the whole set of stores. Without a mixer even the master ids resolve
    // to nothing and read as 0.
    ids.attach ({ &kitHost, &inserts, &tweaks, nullptr });
    EXPECT_FALSE (ids.mixerAddress ("master.link:x"));
    EXPECT_EQ (ids.stateValue ("master.volume"), 0.0f);
}

TEST_F (StateValuesTest, InsertIdsReadStoredValuesThenCatalogueDefaults)
{
    EXPECT_EQ (ids.stateValue ("insert:return:room.1.size"), 0.3f);
    EXPECT_EQ (ids.stateValue ("insert:bus:kick.0.threshold"), -20.0f);
    // No long-step switch is stored yet, so the release of 2 reads as step 2.
    EXPECT_EQ (ids.stateValue ("insert:bus:kick.0.release_steps"), 2.0f);
    // The catalogue default needs an existing insert: an absent slot reads 0, not -20.
    EXPECT_EQ (ids.stateValue ("insert:bus:kick.9.threshold"), 0.0f);

    ids.setStateValue ("insert:bus:kick.0.threshold", -10.0f);
    EXPECT_EQ (inserts.stored.at ("bus:kick")[0].params.at ("threshold"), -10.0f);
    EXPECT_EQ (inserts.labels.back(), "Insert parameter");

    // Bypass is stored as a bool, so 0.7 reads back as exactly 1.
    ids.setStateValue ("insert:return:room.0.bypass", 0.7f);
    EXPECT_TRUE (inserts.stored.at ("return:room")[0].bypass);
    EXPECT_EQ (inserts.labels.back(), "Bypass insert");
    EXPECT_EQ (ids.stateValue ("insert:return:room.0.bypass"), 1.0f);
}

// One control of six steps is spread over two parameters. Steps 0 to 3 are the release itself,
// step 4 is release 3 with release_1600 on, and step 5 is release 4 with it off. Input is rounded
// and held to 0 to 5: 2.5 becomes step 3, 4.4 becomes step 4 and 7 becomes step 5.
TEST_F (StateValuesTest, ReleaseStepsWriteReleaseAndTheLongStepSwitchTogether)
{
    const struct
    {
        float value;
        float release;
        float release1600;
        float readBack;
    } cases[] = {
        { -1.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f, 1.0f }, { 2.0f, 2.0f, 0.0f, 2.0f },
        { 2.5f, 3.0f, 0.0f, 3.0f },  { 4.0f, 3.0f, 1.0f, 4.0f }, { 4.4f, 3.0f, 1.0f, 4.0f }, { 5.0f, 4.0f, 0.0f, 5.0f },
        { 7.0f, 4.0f, 0.0f, 5.0f },
    };

    for (const auto& c : cases)
    {
        // Both parameters must go out in one store. Two stores would give two undo steps, with a
        // wrong step number between them. The rows share one insert, so step 5 also shows that
        // release_1600 is reset after step 4 had set it.
        const auto before = inserts.labels.size();
        ids.setStateValue ("insert:bus:kick.0.release_steps", c.value);
        EXPECT_EQ (inserts.labels.size(), before + 1) << c.value;
        const auto& params = inserts.stored.at ("bus:kick")[0].params;
        EXPECT_EQ (params.at ("release"), c.release) << c.value;
        EXPECT_EQ (params.at ("release_1600"), c.release1600) << c.value;
        EXPECT_EQ (ids.stateValue ("insert:bus:kick.0.release_steps"), c.readBack) << c.value;
    }
}

TEST_F (StateValuesTest, TheLegacyReturnSizeReachesTheFirstReverbOfTheReturn)
{
    EXPECT_EQ (ids.stateValue ("return:room.size"), 0.3f);
    ids.setStateValue ("return:room.size", 0.8f);
    // The id carries no slot; the reverb is found by type and turns up at index 1, behind the
    // equaliser.
    EXPECT_EQ (inserts.stored.at ("return:room")[1].params.at ("size"), 0.8f);
    EXPECT_EQ (ids.stateName ("return:room.size"), "Room Size");

    // With the reverb gone the id reads 0 and writes nothing, but it keeps its name, which does
    // not depend on the chain.
    inserts.stored.at ("return:room").pop_back();
    const auto writes = writeCount();
    EXPECT_EQ (ids.stateValue ("return:room.size"), 0.0f);
    ids.setStateValue ("return:room.size", 0.5f);
    EXPECT_EQ (writeCount(), writes);
    EXPECT_EQ (ids.stateName ("return:room.size"), "Room Size");
}

TEST_F (StateValuesTest, TrimsClampRoundAndDropTheLegacySlotEntry)
{
    // With no entry under the trigger id, the trim is read from the old key made from the slot.
    tweaks.set.trims["@4"] = 5.0f;
    EXPECT_EQ (ids.stateValue ("trigger:snare.trim"), 5.0f);

    // Trims are held to -12 to 12 and rounded to tenths, halves away from zero: 3.25 becomes 3.3
    // and -3.25 becomes -3.3. A result of zero, as from 0.04, removes the entry instead of storing
    // 0.
    const struct
    {
        float written;
        std::optional<float> stored;
    } cases[] = { { 20.0f, 12.0f }, { -13.0f, -12.0f }, { 3.25f, 3.3f }, { -3.25f, -3.3f }, { 0.04f, std::nullopt }, { 0.0f, std::nullopt } };

    for (const auto& c : cases)
    {
        ids.setStateValue ("trigger:snare.trim", c.written);
        EXPECT_EQ (tweaks.labels.back(), "Articulation trim");
        // If the old entry stayed behind, clearing the new one would bring its value back on the
        // next read.
        EXPECT_FALSE (tweaks.set.trims.contains ("@4"));
        if (c.stored)
            EXPECT_FLOAT_EQ (tweaks.set.trims.at ("snare"), *c.stored) << c.written;
        else
            EXPECT_FALSE (tweaks.set.trims.contains ("snare")) << c.written;
    }
}

TEST_F (StateValuesTest, GroupCurvesMoveEveryPieceOfTheGroupAndSwitchOnWhenMoved)
{
    // Group 3 has two pieces, and both get the rounded value 7. Moving the curve also switches it
    // on.
    ids.setStateValue ("setting:curve03", 7.4f);
    EXPECT_EQ (tweaks.set.curves.at ("tom1"), (CurveSetting { 7, true }));
    EXPECT_EQ (tweaks.set.curves.at ("tom2"), (CurveSetting { 7, true }));
    // When a group has pieces, the value is stored under their ids and not under the group key.
    EXPECT_FALSE (tweaks.set.curves.contains ("x_3"));
    EXPECT_EQ (tweaks.labels.back(), "Velocity curve");
    EXPECT_EQ (ids.stateValue ("setting:curve03"), 7.0f);
    EXPECT_EQ (ids.stateValue ("setting:curve03On"), 1.0f);

    // A switch value of 0.5 counts as off, and the curve amount of 7 is kept.
    ids.setStateValue ("setting:curve03On", 0.5f);
    EXPECT_EQ (tweaks.set.curves.at ("tom1"), (CurveSetting { 7, false }));
    EXPECT_EQ (ids.stateValue ("setting:curve03On"), 0.0f);

    // Writing the stored value keeps the switch as it is.
    ids.setStateValue ("setting:curve03", 6.6f);
    // 6.6 rounds to the stored 7, so nothing moved and the curve stays off. The comparison has to
    // use the rounded value.
    EXPECT_EQ (tweaks.set.curves.at ("tom1"), (CurveSetting { 7, false }));

    ids.setStateValue ("setting:curve03", 80.0f);
    // 80 is held to the upper limit of 50. That differs from 7, so the curve is switched on again.
    EXPECT_EQ (tweaks.set.curves.at ("tom2"), (CurveSetting { 50, true }));

    // A group no piece belongs to is stored under its key.
    ids.setStateValue ("setting:curve12", -2.5f);
    // -2.5 rounds away from zero to -3.
    EXPECT_EQ (tweaks.set.curves.at ("x_12"), (CurveSetting { -3, true }));
}

TEST_F (StateValuesTest, PieceCurvesWriteUnderThePieceId)
{
    // The snare has no entry of its own yet, so it reads the one under its group key.
    tweaks.set.curves["x_2"] = { 4, true };
    EXPECT_EQ (ids.stateValue ("piece:snare.curve"), 4.0f);
    ids.setStateValue ("piece:snare.curveOn", 0.0f);
    // The write starts from the value just read, so the amount of 4 moves to the piece id along
    // with the new switch state.
    EXPECT_EQ (tweaks.set.curves.at ("snare"), (CurveSetting { 4, false }));
    ids.setStateValue ("piece:snare.curve", -60.0f);
    // -60 is held to -50, and the change of amount switches the curve back on.
    EXPECT_EQ (tweaks.set.curves.at ("snare"), (CurveSetting { -50, true }));
}

TEST_F (StateValuesTest, StemWritesClampRoundAndKeepTheOtherSettings)
{
    // The level is held at -60 from below; polarity and delay start at their neutral values.
    ids.setStateValue ("stem:kick.in.volume", -80.0f);
    EXPECT_EQ (tweaks.set.stems.at ("kick.in"), (StemTweak { -60.0f, false, 0.0f }));
    EXPECT_EQ (tweaks.labels.back(), "Mic level");

    ids.setStateValue ("stem:kick.in.delay", 12.34f);
    // 12.34 is held to the upper limit of 10 ms, and the level written before is kept. Delays
    // within the range are rounded to hundredths, so 1.234 becomes 1.23 below.
    EXPECT_EQ (tweaks.set.stems.at ("kick.in"), (StemTweak { -60.0f, false, 10.0f }));
    EXPECT_EQ (tweaks.labels.back(), "Mic delay");

    ids.setStateValue ("stem:kick.in.delay", 1.234f);
    EXPECT_FLOAT_EQ (tweaks.set.stems.at ("kick.in").delayMs, 1.23f);

    ids.setStateValue ("stem:kick.in.invert", 0.9f);
    EXPECT_TRUE (tweaks.set.stems.at ("kick.in").invert);
    EXPECT_EQ (tweaks.labels.back(), "Mic polarity");
    EXPECT_EQ (ids.stateValue ("stem:kick.in.invert"), 1.0f);
    EXPECT_FLOAT_EQ (ids.stateValue ("stem:kick.in.volume"), -60.0f);

    // The entry goes away once level, delay and polarity are all neutral again. The setting
    // cleared last is the one that removes it.
    ids.setStateValue ("stem:kick.in.volume", 0.0f);
    ids.setStateValue ("stem:kick.in.delay", 0.0f);
    ids.setStateValue ("stem:kick.in.invert", 0.0f);
    EXPECT_FALSE (tweaks.set.stems.contains ("kick.in"));
}

TEST_F (StateValuesTest, StemLevelsTheMixerKeepsGoToItsWriter)
{
    std::vector<std::pair<std::string, float>> levelWrites;
    // The hooks stand for a mixer that keeps the stem levels itself. This one has no level to
    // report.
    tweaks.hooks.read = [] (const std::string&) -> std::optional<float> { return std::nullopt; };
    tweaks.hooks.write = [&] (const std::string& key, float db, const juce::String& label)
    {
        levelWrites.emplace_back (key, db);
        EXPECT_EQ (label, "Mic level");
    };

    ids.setStateValue ("stem:kick.in.volume", -80.0f);
    // The hook receives the level already clamped, under the stem key without its prefix.
    EXPECT_EQ (levelWrites, (std::vector<std::pair<std::string, float>> { { "kick.in", -60.0f } }));
    EXPECT_TRUE (tweaks.labels.empty()); // polarity and delay unchanged: the tweaks are not written

    // A delay still belongs to the tweaks. The level stored beside it stays 0, since the -60 went
    // to the hook, and the hook is not called again.
    ids.setStateValue ("stem:kick.in.delay", 2.0f);
    EXPECT_EQ (levelWrites.size(), 1u);
    EXPECT_EQ (tweaks.set.stems.at ("kick.in"), (StemTweak { 0.0f, false, 2.0f }));
}

TEST_F (StateValuesTest, UnknownIdsAndMissingStoresReadZeroAndWriteNothing)
{
    // Some of these are malformed and some name things the kit or the chains lack. Others, such as
    // "map:snare.0" and "trigger:snare.velocity", do have a display name but no value that can be
    // read or written here.
    const char* unknown[] = { "", "nothing", "bus:missing.volume", "trigger:missing.trim", "stem:kick.volume",
                              "piece:snare.curves", "map:snare.0", "trigger:snare.velocity", "insert:bus:x..gain",
                              "setting:curve20", "insert:bus:none.0.gain" };
    for (const auto* id : unknown)
    {
        EXPECT_EQ (ids.stateValue (id), 0.0f) << id;
        ids.setStateValue (id, 1.0f);
    }
    EXPECT_EQ (writeCount(), 0u);

    // A trim is stored first, so a 0 read afterwards comes from the missing store and not from an
    // empty one.
    tweaks.set.trims["snare"] = 4.0f;
    ids.attach ({ &kitHost, &inserts, nullptr, &mixer });
    EXPECT_EQ (ids.stateValue ("trigger:snare.trim"), 0.0f);

    // The tweaks are back and still hold the trim of 4, but without a kit host the trigger cannot
    // be looked up. Curve writes are dropped as well.
    ids.attach ({ nullptr, &inserts, &tweaks, &mixer });
    EXPECT_EQ (ids.stateValue ("trigger:snare.trim"), 0.0f);
    EXPECT_EQ (ids.stateValue ("setting:curve03"), 0.0f);
    ids.setStateValue ("setting:curve03", 5.0f);
    EXPECT_EQ (writeCount(), 0u);
}

TEST_F (StateValuesTest, MixerTextsUseTheReadOffsetsAndOutputNamesOfTheMoment)
{
    // Offsets are looked up by return id when the text is made: -3 - 2 = -5 for the room. The
    // plate has no entry and is written without an offset.
    ids.returnReadOffsets = { { "room", -2.0f } };
    const auto room = *mixer::parseParameterId ("return:room.volume");
    EXPECT_EQ (ids.formatMixerValue (room, -3.0f), "-5.0 dB");
    EXPECT_EQ (ids.formatMixerValue (*mixer::parseParameterId ("return:plate.volume"), -3.0f), "-3.0 dB");
    EXPECT_EQ (ids.formatMixerValue (*mixer::parseParameterId ("bus:kick.output"), 1.0f), "Out 3-4");
    // The same index names an output for the bus above but lies outside the list used for the
    // master.
    EXPECT_EQ (ids.formatMixerValue (*mixer::parseParameterId ("master.output"), 1.0f), "");
}
} // namespace
} // namespace halvek::drums
