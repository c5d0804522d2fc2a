// The tweaks texts: the empty and the stage-only set, curves moved out of older "tweaks" texts,
// bounded reading, the global curve, and the microphone levels the mixer host keeps.
#include "mixer/tweaks/Tweaks.h"
#include "mixer/host/MixerHost.h"
#include "mixer/inserts/InsertHost.h"
#include "processor/state/PluginState.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Checks the text form by parsing, formatting and parsing again, then builds Tweaks on the fields
// of a real PluginState and reads each result back from the object or from the stored text. A
// later set on the tweaks field takes effect without a call on the Tweaks object. The microphone
// levels also need a MixerHost, attached before the hooks are used; NoKit is its kit source and
// reports none, so levels are written with no kit loaded.
struct NoKit : PlayingKit
{
    LoadedKit* playingKit() const noexcept override { return nullptr; }
    std::uint64_t playingGeneration() const noexcept override { return 0; }
};

// Only the ids are filled in, because curves are keyed by piece id.
sampler::KitDescription twoPieces()
{
    sampler::KitDescription kit;
    kit.pieces.resize (2);
    kit.pieces[0].id = "kick";
    kit.pieces[1].id = "snare";
    return kit;
}

TEST (TweaksText, EmptyAndStageOnlySets)
{
    EXPECT_EQ (Tweaks::format ({}), "");
    TweakSet set;
    set.stagePanOff = true;
    // One flag that differs from the default is enough for every member to be written, the empty
    // ones included.
    EXPECT_EQ (Tweaks::format (set),
               R"({"trims": {}, "curves": {}, "stems": {}, "stage": {}, "stagePanOff": true})");
}

TEST (TweaksText, ReadingBoundsValuesDropsOddStageEntriesAndNonFiniteNumbers)
{
    // Numbers out of range are limited, not dropped: 40 becomes 12, -90 becomes -60, a delay of 30
    // becomes 10 and an amount of 75 becomes 50.
    const auto set = Tweaks::parse (
        R"({"trims": {"kick": 40, "snare": -2.5, "tom": "x"}, "stems": {"kick.k": {"level": -90, "invert": true, "delay": 30}}, )"
        R"("stage": {"a": [1, 2], "b": [1, 2, 3]}, "curves": {"kick": {"amount": 75, "on": true}}})");
    EXPECT_FLOAT_EQ (set.trims.at ("kick"), 12.0f);
    EXPECT_FLOAT_EQ (set.trims.at ("snare"), -2.5f);
    EXPECT_FLOAT_EQ (set.stems.at ("kick.k").volumeDb, -60.0f);
    EXPECT_FLOAT_EQ (set.stems.at ("kick.k").delayMs, 10.0f);
    EXPECT_TRUE (set.stems.at ("kick.k").invert);
    // Entry "a" has the two numbers of a position and stays; "b" has three and is dropped.
    EXPECT_EQ (set.stage.size(), 1u);
    EXPECT_EQ (set.curves.at ("kick").value, 50);
    EXPECT_TRUE (Tweaks::parse ("[1]").trims.empty());
    const auto again = Tweaks::parse (Tweaks::format (set));
    EXPECT_EQ (again.stage, set.stage);
    EXPECT_EQ (again.trims, set.trims);
}

// A text holding a huge stage value in exponent form reads; written out in full it must read
// again, or every tweak of the text would be lost at the next write.
TEST (TweaksText, AWrittenSetReadsBackWhateverStageValuesItWasReadWith)
{
    const auto set =
        Tweaks::parse (R"({"trims": {"kick": 3}, "stage": {"a": [1e29, -1e20], "b": [2.5, 1e14]}})");
    const auto again = Tweaks::parse (Tweaks::format (set));
    EXPECT_FLOAT_EQ (again.trims.at ("kick"), 3.0f) << Tweaks::format (set);
    EXPECT_EQ (again, set);
    // The value is still 1e14 after the first reading, so the equality above does not come from
    // limiting both sides to one bound.
    EXPECT_FLOAT_EQ (set.stage.at ("b").second, 1.0e14f);
}

TEST (TweaksSettings, CurvesInTweaksMoveToCurvesUnlessCurvesHoldsSome)
{
    PluginState state ("TEST");
    state.tweaks.set (R"({"trims": {"kick": 1}, "curves": {"kick": {"amount": 10, "on": true}}})");
    // The curves field is still empty here, so construction alone moves the curves there and
    // leaves the trim behind.
    Tweaks tweaks (state.tweaks, state.curves);
    EXPECT_EQ (state.curves.get(), R"({"kick": {"amount": 10, "on": true}})");
    EXPECT_FALSE (state.tweaks.get().contains ("amount"));
    EXPECT_EQ (tweaks.tweakSet().curves.at ("kick").value, 10);
    EXPECT_FLOAT_EQ (tweaks.tweakSet().trims.at ("kick"), 1.0f);

    // The curves field now holds the kick, so the snare curve is discarded instead of merged.
    // Nothing else is in this text, so the field ends up empty.
    state.tweaks.set (R"({"curves": {"snare": {"amount": 20, "on": false}}})");
    EXPECT_EQ (tweaks.tweakSet().curves.count ("snare"), 0u);
    EXPECT_EQ (state.tweaks.get(), "");
}

TEST (TweaksSettings, GlobalCurveClampsAndKeepsEachPiecesOnFlag)
{
    PluginState state ("TEST");
    Tweaks tweaks (state.tweaks, state.curves);
    int changes = 0;
    tweaks.onChanged = [&] { ++changes; };
    auto set = tweaks.tweakSet();
    set.curves["kick"] = {5, true};
    tweaks.apply (set, "Velocity curve");
    // 75 is limited to 50. The kick keeps its on flag, and the snare, which had no entry, gets one
    // that is off.
    tweaks.setGlobalCurve (twoPieces(), 75);
    EXPECT_EQ (tweaks.tweakSet().curves.at ("kick"), (CurveSetting{50, true}));
    EXPECT_EQ (tweaks.tweakSet().curves.at ("snare"), (CurveSetting{50, false}));
    EXPECT_EQ (state.undoLabels()[state.undoCount() - 1], "Velocity curves");
    // One change comes from apply and one from setGlobalCurve, however many pieces the latter
    // touches.
    EXPECT_EQ (changes, 2);
}

TEST (TweaksSettings, MicrophoneLevelsLiveInTheMixAndZeroRemovesTheKey)
{
    PluginState state ("TEST");
    NoKit none;
    InsertHost inserts (state.inserts, none, {});
    mixer::MixerHost mixer (
        {state, state.mix, state.solo, state.outputs, state.mixLegacy, state.inserts, state.otherMixes},
        none);
    Tweaks tweaks (state.tweaks, state.curves);
    mixer.attach (inserts, &tweaks);
    tweaks.stemLevelHooks().write ("kick.k_close", -3.0f, "Mic level");
    EXPECT_EQ (state.mix.get(), R"({"Mixed": {"mics": {"kick.k_close": -3.0}}})");
    EXPECT_EQ (tweaks.stemLevelHooks().read ("kick.k_close"), -3.0f);
    tweaks.stemLevelHooks().write ("kick.k_close", 0.0f, "Mic level");
    // Removing the last level also removes the "mics" object around it, while "Mixed" stays.
    EXPECT_EQ (state.mix.get(), R"({"Mixed": {}})");
    EXPECT_FALSE (tweaks.stemLevelHooks().read ("kick.k_close").has_value());
}
} // namespace
} // namespace halvek::drums
