// The "mix" description: reading rounds and snaps values and drops what does not parse, writing
// gives the canonical one-line text, and a full mix survives mix -> text -> mix unchanged.
#include "mixer/mix/MixText.h"
#include "mixer/mix/JsonText.h"
#include "mixer/mix/OtherMixes.h"
#include "params/ids/MixerRanges.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek::drums::mixer
{
namespace
{
// Mix descriptions are read into `MixSettings` and written back, as text and as JSON objects. The
// settings hold two setups, `mixed` and `natural`, plus values that apply to both; values sit in
// flat maps under identifiers such as "bus:oh.volume", while the text nests them by scope, channel
// and name. Reading rounds, snaps and drops, so the round trips compare against values already in
// stored form. Later cases cover number formatting, the nesting limit and the text that holds the
// mixes of other kits.
TEST (MixText, EmptyTextGivesEmptySettingsWrittenAsMixedOnly)
{
    const auto settings = readMixText ({});
    EXPECT_TRUE (settings.mixed.values.empty() && settings.natural.values.empty() && settings.setup.empty());
    // "Mixed" is written even when it holds nothing; "Natural" and "setup" are left out when
    // empty.
    EXPECT_EQ (writeMixText (settings), R"({"Mixed": {}})");
    EXPECT_TRUE (readMixText ("not json").mixed.values.empty());
    EXPECT_TRUE (readMixText ("[1, 2]").mixed.values.empty());
}

TEST (MixText, ValuesAreRoundedThenSnappedToTheirRange)
{
    struct Case
    {
        const char* json;
        const char* key;
        float stored;
        // Chooses the map to look in: microphone levels have their own, keyed without a scope
        // prefix.
        bool mic;
    };
    // Rounding to four decimals comes first: 2.00004 gives 2.0 and 2.00005 gives 2.0001. Bus
    // volume then snaps to a coarser step and is limited, so -3.04 gives -3.0 and 20 gives 12. A
    // switch given as a number turns on from one half, so 0.4 is off. A bus send may be a bare
    // level or an object, whose "pre" becomes a value of its own.
    const Case cases[] = {
        {R"({"Mixed": {"mics": {"snare.room": 2.00004}}})", "snare.room", 2.0f, true},
        {R"({"Mixed": {"mics": {"snare.room": 2.00005}}})", "snare.room", 2.0001f, true},
        {R"({"Mixed": {"buses": {"oh": {"volume": -3.04}}}})", "bus:oh.volume", -3.0f, false},
        {R"({"Mixed": {"buses": {"oh": {"volume": 20}}}})", "bus:oh.volume", 12.0f, false},
        {R"({"Mixed": {"buses": {"oh": {"mute": true}}}})", "bus:oh.mute", 1.0f, false},
        {R"({"Mixed": {"buses": {"oh": {"mute": 0.4}}}})", "bus:oh.mute", 0.0f, false},
        {R"({"Mixed": {"pieces": {"kick": {"sends": {"r": -12.5}}}}})", "piece:kick.send:r", -12.5f, false},
        {R"({"Mixed": {"buses": {"oh": {"sends": {"r": -12.5}}}}})", "bus:oh.send:r", -12.5f, false},
        {R"({"Mixed": {"buses": {"oh": {"sends": {"r": {"level": -12.5, "pre": true}}}}}})",
         "bus:oh.sendPre:r", 1.0f, false},
        {R"({"Mixed": {"master": {"volume": -6}}})", "master.volume", -6.0f, false},
    };
    for (const auto& c : cases)
    {
        const auto setup = readMixText (c.json).mixed;
        const auto& map = c.mic ? setup.mics : setup.values;
        ASSERT_EQ (map.count (c.key), 1u) << c.json;
        EXPECT_FLOAT_EQ (map.at (c.key), c.stored) << c.json;
    }
}

// In order: a send on a return, a piece send with a switch but no level, a number given as a
// string, an unknown name, and a width, which buses have but pieces do not. Each is dropped
// without an error and leaves no entry behind.
TEST (MixText, IdentifiersThatDoNotParseAndTextValuesAreDropped)
{
    for (const char* json : {R"({"Mixed": {"returns": {"r": {"sends": {"x": -3}}}}})",
                             R"({"Mixed": {"pieces": {"kick": {"sends": {"r": {"pre": true}}}}}})",
                             R"({"Mixed": {"buses": {"oh": {"volume": "-3"}}}})",
                             R"({"Mixed": {"buses": {"oh": {"loudness": 1}}}})",
                             R"({"Mixed": {"pieces": {"kick": {"width": 0.5}}}})"})
        EXPECT_TRUE (readMixText (json).mixed.values.empty()) << json;
}

TEST (MixText, SetupWideValuesKeepTheirCanonicalKeyAndSkipPerSetupKinds)
{
    const auto settings = readMixText (
        R"({"Mixed": {}, "setup": {"piece:snare.pitch": 1.23456, "bus:oh.volume": -3, "bus:oh.solo": 1, "bus:oh.output": 2}})");
    // Only the pitch is kept, rounded to four decimals. A bus volume belongs to a single setup, so
    // it is not accepted here even though its identifier is valid.
    ASSERT_EQ (settings.setup.size(), 1u);
    EXPECT_FLOAT_EQ (settings.setup.at ("piece:snare.pitch"), 1.2346f);
}

TEST (MixText, NaturalIsWrittenOnlyWhenNotEmpty)
{
    MixSettings settings;
    EXPECT_FALSE (writeMixText (settings).contains ("Natural"));
    // Inserts alone make a setup count as not empty, even a single channel with an empty chain.
    settings.natural.inserts = parseJsonText (R"({"master": []})");
    EXPECT_EQ (writeMixText (settings), R"({"Mixed": {}, "Natural": {"inserts": {"master": []}}})");
}

TEST (MixText, WritingGivesSendsInTheirScopesFormAndSwitchesAsBooleans)
{
    MixSettings settings;
    auto& values = settings.mixed.values;
    values["bus:oh.send:r"] = -12.5f;
    values["bus:oh.mute"] = 1.0f;
    values["piece:kick.send:r"] = -6.0f;
    values["piece:kick.volume"] = 0.1f;
    values["master.volume"] = -3.0f;
    settings.mixed.mics["kick.k_close"] = -2.5f;
    settings.setup["piece:kick.pitch"] = 1.5f;
    // A bus send becomes an object with a "level", a piece send a bare number. The sections have a
    // fixed order, with "master" ahead of "buses". 0.1f appears as 0.1 because mix values are
    // rounded to four decimals as doubles before they are written.
    EXPECT_EQ (
        writeMixText (settings),
        R"({"Mixed": {"master": {"volume": -3.0}, "buses": {"oh": {"mute": true, "sends": {"r": {"level": -12.5}}}}, )"
        R"("pieces": {"kick": {"sends": {"r": -6.0}, "volume": 0.1}}, "mics": {"kick.k_close": -2.5}}, )"
        R"("setup": {"piece:kick.pitch": 1.5}})");
}

TEST (MixText, EveryKindOfEveryScopeRoundTripsWithAStableText)
{
    MixSettings settings;
    for (auto* setup : {&settings.mixed, &settings.natural})
    {
        // Shifting the levels of the second setup by one makes the two differ, so a reader or
        // writer that swapped or merged them would fail.
        const float shift = setup == &settings.mixed ? 0.0f : 1.0f;
        storeValue (setup->values, *parseParameterId ("master.volume"), -3.5f + shift);
        // One number serves kinds with different ranges, because the checks below compare with
        // what `storeValue` kept and not with 0.3 or 1.3.
        for (const char* kind : {"volume", "pan", "width", "mute", "env", "attack", "hold", "decay"})
            storeValue (setup->values, *parseParameterId (std::string ("bus:oh.") + kind), 0.3f + shift);
        storeValue (setup->values, *parseParameterId ("bus:oh.send:plate"), -12.0f + shift);
        storeValue (setup->values, *parseParameterId ("bus:oh.sendPre:plate"), 1.0f);
        storeValue (setup->values, *parseParameterId ("piece:kick.volume"), -1.2f + shift);
        storeValue (setup->values, *parseParameterId ("piece:kick.mute"), 1.0f);
        storeValue (setup->values, *parseParameterId ("piece:kick.send:hall"), -20.0f + shift);
        storeValue (setup->values, *parseParameterId ("return:plate.volume"), -4.0f + shift);
        storeValue (setup->values, *parseParameterId ("return:plate.mute"), 1.0f);
        setup->mics["kick.k_close"] = -2.5f + shift;
        setup->inserts = parseJsonText (
            R"({"bus:oh": [{"uid": 3, "type": "saturation", "bypass": false, "version": 1, "assets": {"ir": "abc"}, "params": {"amount": 0.5}}]})");
    }
    // These go straight into the map without `storeValue`, so key and value must already be in the
    // form that reading gives.
    for (const char* kind :
         {"pitch", "phase", "pitchMode", "pitchSplitHz", "pitchAttackLow", "pitchAttackHigh", "pitchTailHigh",
          "pitchLength", "pitchHoldMs", "pitchRampMs", "pitchF0Hz", "pitchSplices"})
        settings.setup[std::string ("piece:kick.") + kind] = 1.0f;
    settings.setup["master.link:x"] = 1.0f;

    const auto text = writeMixText (settings);
    const auto back = readMixText (text);
    EXPECT_TRUE (sameSettings (back, settings)) << text;
    EXPECT_EQ (back.mixed.values, settings.mixed.values);
    EXPECT_EQ (back.natural.values, settings.natural.values);
    EXPECT_EQ (back.setup, settings.setup);
    EXPECT_EQ (writeMixText (back), text);
}

// One setup's JSON object as the mix writer stores it under "Mixed".
juce::var mixedObject (const MixSetup& setup)
{
    MixSettings settings;
    settings.mixed = setup;
    // Returns the JSON value before it becomes text, so a test can tell a boolean from a number.
    return writeMix (settings)["Mixed"];
}

TEST (MixJson, NumbersKeepFourDecimalsHalvesAwayFromZeroAndSwitchesTurnAtOneHalf)
{
    struct Case
    {
        const char* id;
        float value;
        const char* group;
        const char* channel;
        const char* name;
        juce::var expected;
    };
    const Case cases[] = {
        {"bus:1.volume", 0.123456f, "buses", "1", "volume", 0.1235},
        {"bus:1.volume", 0.00004f, "buses", "1", "volume", 0.0},
        {"bus:1.pan", -0.33335f, "buses", "1", "pan", -0.3334},
        {"bus:1.mute", 0.5f, "buses", "1", "mute", true},
        {"bus:1.mute", 0.49f, "buses", "1", "mute", false},
        {"piece:kick.mute", 0.7f, "pieces", "kick", "mute", true},
        {"return:r.volume", -6.00001f, "returns", "r", "volume", -6.0},
    };
    for (const auto& c : cases)
    {
        MixSetup setup;
        // Bypasses `storeValue`, so the rounding seen here is the writer's own. It rounds without
        // snapping to the volume's step: 0.123456 comes out as 0.1235.
        setup.values[c.id] = c.value;
        const auto written = mixedObject (setup)[c.group][c.channel][c.name];
        // Comparing two `juce::var` values converts between types, so a mute written as 1.0 could
        // pass for true. The type is therefore checked separately.
        EXPECT_EQ (written.isBool(), c.expected.isBool()) << c.id << " " << c.value;
        EXPECT_EQ (written, c.expected) << c.id << " " << c.value << " gave " << written.toString();
    }

    MixSetup mics;
    mics.mics["kick.k_close"] = -2.123456f;
    EXPECT_EQ (mixedObject (mics)["mics"]["kick.k_close"], juce::var (-2.1235));
}

TEST (MixJson, ABusSendAndItsBeforeFaderSwitchShareOneObjectAndAnEmptySetupIsEmpty)
{
    MixSetup setup;
    setup.values["bus:oh.send:plate"] = -9.0f;
    setup.values["bus:oh.sendPre:plate"] = 1.0f;
    const auto send = mixedObject (setup)["buses"]["oh"]["sends"]["plate"];
    ASSERT_NE (send.getDynamicObject(), nullptr);
    // Two separate map entries must merge into one object under the return's name, with nothing
    // else in it.
    EXPECT_EQ (send.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ (send["level"], juce::var (-9.0));
    EXPECT_EQ (send["pre"], juce::var (true));

    const auto empty = mixJson (MixSetup{});
    ASSERT_NE (empty.getDynamicObject(), nullptr);
    EXPECT_EQ (empty.getDynamicObject()->getProperties().size(), 0);
}

// Every kind in every scope whose identifier the grammar accepts and which a setup keeps: a value
// inside its range, written and read back, is the value the mix stored (its four-decimal form).
TEST (MixJson, EveryPerSetupValueClassRoundTripsThroughTheWriterAndTheReader)
{
    // Counts the combinations that reach the checks. Without it the test would still pass if the
    // `continue` lines skipped everything.
    int classes = 0;
    for (int scope : {scopeMaster, scopeBus, scopePiece, scopeReturn})
        for (int kind = 0; kind < whatCount; ++kind)
        {
            // The master scope has one stored value, its volume.
            if (scope == scopeMaster && (What)kind != What::volume)
                continue;
            ParameterAddress address;
            address.scope = scope;
            // The dot in the channel name makes the parser find the right separator:
            // "bus:ch.1.volume" is channel "ch.1" and kind "volume".
            address.channel = scope == scopeMaster ? "" : "ch.1";
            address.what = (What)kind;
            address.target = "plate";
            const auto id = targetKey (address);
            const auto parsed = parseParameterId (id);
            // Not every scope has every kind, so the grammar decides: an identifier must parse,
            // belong to a single setup and print back unchanged to be tested.
            if (!parsed || !parameterSpec (*parsed).perSetup || targetKey (*parsed) != id)
                continue;

            const auto range = parameterSpec (*parsed).range;
            MixSettings settings;
            if (!storeValue (settings.mixed.values, *parsed, range.convertFrom0to1 (0.37f)))
                continue;
            // Read back from the map because storing may have snapped the value; this is what the
            // round trip must preserve.
            const float stored = settings.mixed.values.at (id);
            const auto back = readMix (writeMix (settings));
            // A piece's or return's send before fader has no place of its own in the text.
            if ((What)kind == What::sendPre && scope != scopeBus)
                continue;
            ++classes;
            ASSERT_EQ (back.mixed.values.count (id), 1u) << id << " in " << writeMixText (settings);
            EXPECT_FLOAT_EQ (back.mixed.values.at (id), (float)roundMixValue (stored)) << id;
            EXPECT_EQ (back.mixed.values.size(), 1u) << id;
        }
    // Master volume and, per channel scope, at least volume, pan, mute and a send.
    EXPECT_GE (classes, 1 + 3 * 4);
}

TEST (MixText, NumbersUseAtMostFifteenDecimalPlaces)
{
    // 0.069f is not exactly 0.069, and the widened double shows it. Trailing zeros go but whole
    // numbers keep ".0", and NaN becomes null because JSON has no such number.
    EXPECT_EQ (formatJsonNumber ((double)0.069f), "0.068999998271465");
    EXPECT_EQ (formatJsonNumber (4.0), "4.0");
    EXPECT_EQ (formatJsonNumber (-60.0), "-60.0");
    EXPECT_EQ (formatJsonNumber (0.5), "0.5");
    EXPECT_EQ (formatJsonNumber (std::nan ("")), "null");
}

TEST (MixText, TextsNestedDeeperThanSixtyFourAreNotJson)
{
    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    // 64 levels are the last depth accepted. Anything deeper gives a void value, the same answer
    // however deep the text goes.
    EXPECT_TRUE (parseJsonText (nested (64)).isArray());
    EXPECT_TRUE (parseJsonText (nested (65)).isVoid());
    EXPECT_TRUE (parseJsonText (nested (100000)).isVoid());
    EXPECT_TRUE (parseJsonText (R"(["[[[[", 1])").isArray()); // brackets inside strings do not count
}

TEST (OtherMixesText, LiveIsNaturalOnlyForThatExactTextAndKitsRoundTrip)
{
    // The lower-case "natural" does not match, so `live` is false and is written back as "Mixed".
    // The kit's mix goes through the same forms as a single mix, so -2 returns as -2.0.
    const auto read = readOtherMixes (
        R"({"version": 1, "live": "natural", "kits": {"A": {"Mixed": {"master": {"volume": -2}}}}, "presets": {"A": "user:x"}})");
    EXPECT_FALSE (read.live);
    ASSERT_EQ (read.kits.count ("A"), 1u);
    EXPECT_FLOAT_EQ (read.kits.at ("A").mixed.values.at ("master.volume"), -2.0f);
    EXPECT_EQ (
        writeOtherMixes (read),
        R"({"version": 1, "live": "Mixed", "kits": {"A": {"Mixed": {"master": {"volume": -2.0}}}}, "presets": {"A": "user:x"}})");
    EXPECT_TRUE (readOtherMixes (R"({"live": "Natural"})").live);
}
} // namespace
} // namespace halvek::drums::mixer
