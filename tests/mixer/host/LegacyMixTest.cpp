// The legacy mix conversion: numbered channel values, old inserts and stem levels move into the
// mix, "solo" and "outputs" once, with a "Natural" setup derived when it had none.
#include "mixer/host/LegacyMix.h"
#include "mixer/host/MixerHost.h"
#include "mixer/inserts/InsertHost.h"
#include "mixer/mix/JsonText.h"
#include "mixer/tweaks/Tweaks.h"
#include "processor/state/PluginState.h"
#include "tests/mixer/support/MixKit.h"
#include "tests/mixer/support/TestPlayingKit.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
// Converts mixer state saved in older fields into the current mix, using a kit written to disk for
// the test. Setting the legacy mix text or the old inserts runs the conversion at once and empties
// that field, so most tests set a field and read the result straight away. Numbered channels
// become named ones, such as bus2 to bus:oh, and values go to the mix, the solo set, the outputs
// or the setup, depending on their kind. A \"Natural\" setup is derived unless one with values
// exists.
class LegacyMix : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        kit = loadKit (MixKit::write (env.root().getFullPathName().toStdString()), MixKit::rate);
        playing.kit = kit.get();
        // Eight pairs leave room for out:4, which the first test expects.
        mixer.stereoOutputs = 8;
        mixer.attach (inserts, &tweaks);
    }

    // Declared first because the inserts, the mixer and the tweaks are built from its fields;
    // members are destroyed in reverse order, so it outlives them.
    PluginState state{"TEST"};
    TestPlayingKit playing;
    // Owns the kit to which playing holds a plain pointer.
    std::unique_ptr<LoadedKit> kit;
    InsertHost inserts{state.inserts, playing, {}};
    mixer::MixerHost mixer{
        {state, state.mix, state.solo, state.outputs, state.mixLegacy, state.inserts, state.otherMixes},
        playing};
    Tweaks tweaks{state.tweaks, state.curves};
};

TEST_F (LegacyMix, NumberedChannelValuesBecomeMixValuesSoloAndOutputsOnce)
{
    // The close bus stays soloed although the legacy text says bus1Solo 0: legacy solos are added
    // to the set, while old mix values are replaced.
    state.solo.set ("close");
    state.mix.set (R"({"Mixed": {"buses": {"close": {"volume": -9}}}})");
    // The bus 9, the return 3, the send to return 3 and the width of piece 1 leave no trace in the
    // values compared below.
    state.mixLegacy.set (
        R"({"bus2Vol": -6, "bus2Send1Pre": 1, "return1Mute": 1, "piece2Pitch": 1.5, "master": -2, )"
        R"("bus9Vol": -1, "return3Vol": -1, "bus1Send3": -1, "bus1Solo": 0, "bus2Solo": 1, "bus1Out": 3, "piece1Width": 1})");
    EXPECT_EQ (state.mixLegacy.get(), "");
    const auto& values = mixer.mix.mixed.values;
    const std::map<std::string, float> expected{{"bus:oh.volume", -6.0f},
                                                {"bus:oh.sendPre:plate", 1.0f},
                                                {"return:plate.mute", 1.0f},
                                                {"master.volume", -2.0f}};
    EXPECT_EQ (values, expected) << "the old \"Mixed\" values are replaced, not merged";
    // The pitch of a piece goes to the setup and not among the mix values.
    EXPECT_FLOAT_EQ (mixer.mix.setup.at ("piece:snare.pitch"), 1.5f);
    EXPECT_EQ (mixer.solo, (std::set<std::string>{"close", "oh"}));
    // The legacy number 3 becomes out:4, one higher.
    EXPECT_EQ (state.outputs.get(), "bus:close.output=out:4");
    EXPECT_EQ (mixer.mix.natural.values, values) << "an empty Natural setup is derived";
    const auto converted = state.mix.get();
    mixer.convertLegacyMix();
    EXPECT_EQ (state.mix.get(), converted) << "nothing is left to convert";
}

TEST (LegacyMixIds, EveryLegacyFormIsTakenApartAndAnythingElseOrLongerIsRefused)
{
    using Scope = mixer::LegacyMixId::Scope;
    struct Case
    {
        std::string id;
        bool taken;
        Scope scope = Scope::master;
        std::string number = {}, word = {}, send = {};
        bool pre = false;
    };
    // The three letters, the zeros and the four characters of 1Vol add up to exactly the longest
    // allowed id: 3 + (n - 7) + 4 = n. One more zero, as in a later case, is refused.
    const std::string longest = "bus" + std::string (mixer::longestLegacyMixId - 7, '0') + "1Vol";
    // Numbers of pieces may have two digits, as in piece12Phase, while return12Vol and bus1Send12
    // are refused. The digits are kept as text, so leading zeros remain in the number.
    const Case cases[] = {
        {"master", true},
        {"bus2Vol", true, Scope::bus, "2", "Vol"},
        {"piece12Phase", true, Scope::piece, "12", "Phase"},
        {"bus1Send2", true, Scope::bus, "1", "", "2"},
        {"bus1Send2Pre", true, Scope::bus, "1", "", "2", true},
        {"return1Mute", true, Scope::returns, "1", "Mute"},
        {longest, true, Scope::bus, std::string (mixer::longestLegacyMixId - 7, '0') + "1", "Vol"},
        {longest.substr (0, 3) + "0" + longest.substr (3), false},
        {"bus" + std::string (60000, '1') + "Vol", false},
        {"masterVol", false},
        {"busVol", false},
        {"bus1", false},
        {"bus1Send", false},
        {"bus1Send12", false},
        {"bus1Send2Post", false},
        {"bus1PreSend2", false},
        {"bus1Volume", false},
        {"return12Vol", false},
        {"return1Pan", false},
        {"returnVol", false},
        {"Bus1Vol", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        const auto parts = mixer::scanLegacyMixId (c.id);
        // The message is cut to 80 characters because one id has 60,000 digits.
        ASSERT_EQ (parts.has_value(), c.taken) << c.id.substr (0, 80);
        if (!parts)
            continue;
        EXPECT_EQ (parts->scope, c.scope) << c.id;
        EXPECT_EQ (parts->number, c.number) << c.id;
        EXPECT_EQ (parts->word, c.word) << c.id;
        EXPECT_EQ (parts->sendReturn, c.send) << c.id;
        EXPECT_EQ (parts->pre, c.pre) << c.id;
    }
}

TEST_F (LegacyMix, AVeryLongIdIsSkippedAndTheOtherMembersConvert)
{
    // The overlong id is dropped by itself: the field is still emptied and bus2Vol still converts.
    state.mixLegacy.set ("{\"bus" + juce::String (std::string (60000, '1')) + "Vol\": -20, \"bus2Vol\": -6}");
    EXPECT_EQ (state.mixLegacy.get(), "");
    EXPECT_EQ (mixer.mix.mixed.values, (std::map<std::string, float>{{"bus:oh.volume", -6.0f}}));
}

TEST_F (LegacyMix, OldInsertsMoveIntoTheMixAndNaturalKeepsReturnsAndTheMastersBusCompressor)
{
    state.inserts.set (
        R"({"bus:oh": [{"uid": 1, "type": "saturation"}], "master": [{"uid": 2, "type": "bus_comp", "bypass": false}, )"
        R"({"uid": 3, "type": "master_eq", "bypass": false}, {"uid": 4, "type": "tape", "bypass": false}, {"uid": 5, "type": "channel_eq"}], )"
        R"("return:plate": [{"uid": 6, "type": "reverb"}]})");
    EXPECT_EQ (state.inserts.get(), "");
    // The chain in use keeps all four master inserts; the cuts below concern the derived setup.
    EXPECT_EQ (inserts.chains().at ("master").size(), 4u);
    // In the derived setup the oh chain is emptied, master_eq and tape are kept but bypassed,
    // channel_eq is dropped, and bus_comp and the reverb on the return stay as they were.
    const auto natural = writeJsonText (mixer.mix.natural.inserts);
    EXPECT_EQ (
        natural,
        R"({"bus:oh": [], "master": [{"uid": 2, "type": "bus_comp", "bypass": false}, {"uid": 3, "type": "master_eq", "bypass": true}, )"
        R"({"uid": 4, "type": "tape", "bypass": true}], "return:plate": [{"uid": 6, "type": "reverb"}]})");
}

TEST_F (LegacyMix, StemLevelsBecomeMicrophoneLevelsAndLeaveOnlyTheirOtherSettings)
{
    TweakSet set;
    set.stems["kick.k_close"] = {-3.0f, false, 0.0f};
    set.stems["kick.k_oh"] = {-3.0f, true, 0.0f};
    tweaks.apply (set, {});
    // No legacy field is set here, so the test runs the conversion itself.
    mixer.convertLegacyMix();
    EXPECT_EQ (mixer.mix.mixed.mics,
               (std::map<std::string, float>{{"kick.k_close", -3.0f}, {"kick.k_oh", -3.0f}}));
    // The entry for k_close held nothing but its level and disappears once that has moved. The one
    // for k_oh stays for its true flag, with the level back at 0 so that it is not applied twice.
    ASSERT_EQ (tweaks.tweakSet().stems.size(), 1u);
    EXPECT_EQ (tweaks.tweakSet().stems.at ("kick.k_oh"), (StemTweak{0.0f, true, 0.0f}));
}

TEST_F (LegacyMix, AMixWhoseNaturalSetupHoldsValuesGetsNoDerivedOne)
{
    state.mix.set (R"({"Mixed": {}, "Natural": {"master": {"volume": -4}}})");
    state.mixLegacy.set (R"({"master": -2})");
    // Deriving a setup would have put the legacy -2 here; the existing -4 must win.
    EXPECT_EQ (mixer.mix.natural.values, (std::map<std::string, float>{{"master.volume", -4.0f}}));
}
} // namespace
} // namespace halvek::drums::testing
