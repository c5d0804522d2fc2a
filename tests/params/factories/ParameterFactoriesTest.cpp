// Factories: value texts both ways, steps and factory defaults of toggles, floats, choices and levels.
#include "params/factories/ParameterFactories.h"

#include <gtest/gtest.h>

namespace halvek::params
{
namespace
{
// The platform parameter types hide their text functions; the base class offers them.
juce::AudioProcessorParameter& base (juce::AudioProcessorParameter& p) { return p; }

// Goes through the normalised value as a host does. The conversion snaps to the range's step
// first, so the text shows the snapped value. The length of 1024 keeps the text from being cut.
juce::String textOfPlain (juce::RangedAudioParameter& p, float plain)
{
    return base (p).getText (p.convertTo0to1 (plain), 1024);
}

// Reads text as a host would and turns the result back into a plain value, again snapped to the
// range.
float plainOfText (juce::RangedAudioParameter& p, const juce::String& text)
{
    return p.convertFrom0to1 (base (p).getValueForText (text));
}

// A range without an interval gets a step of ten to the power of minus decimals, so two decimals
// give 0.01. Negative decimals are treated like 0 and give whole steps.
TEST (ParameterFactories, FloatStepFollowsDecimalsWhenTheRangeHasNoInterval)
{
    struct Case { int decimals; float step; float plain; const char* text; };
    const Case cases[] = {
        { 2, 0.01f, 1.2345f, "1.23" },
        { 1, 0.1f, 4.25f, "4.3" },
        { 0, 1.0f, 7.4f, "7" },
        { -1, 1.0f, 7.6f, "8" },
    };
    for (const auto& c : cases)
    {
        auto p = makeFloat ("f", "F", { 0.0f, 10.0f }, 0.0f, {}, c.decimals);
        SCOPED_TRACE (c.decimals);
        EXPECT_FLOAT_EQ (p->range.interval, c.step);
        EXPECT_EQ (textOfPlain (*p, c.plain), c.text);
    }
}

TEST (ParameterFactories, FloatTextRoundsHalvesToEvenAndAddsTheUnit)
{
    // The interval of 0.5 lets 2.5 and 3.5 pass through snapping unchanged, so the text has a real
    // tie to round. With whole steps the snapping would already have decided the result.
    auto p = makeFloat ("speed", "Speed", { 0.0f, 10.0f, 0.5f }, 0.0f, "ms", 0);
    EXPECT_EQ (textOfPlain (*p, 2.5f), "2 ms");
    EXPECT_EQ (textOfPlain (*p, 3.5f), "4 ms");

    auto speed = makeFloat ("doubleKickSpeed", "Double Kick Speed", { 50.0f, 250.0f, 1.0f }, 160.0f, "ms", 0);
    EXPECT_EQ (textOfPlain (*speed, 160.0f), "160 ms");
    EXPECT_EQ (speed->getLabel(), "ms");
}

// The unit may follow directly or after a blank, in upper or lower case, or be missing.
TEST (ParameterFactories, FloatReadsTypedTextUpToItsUnitInAnyCase)
{
    auto bare = makeFloat ("f", "F", { 0.0f, 10.0f, 0.1f }, 0.0f, {}, 1);
    EXPECT_NEAR (plainOfText (*bare, "7.6"), 7.6f, 1e-5f);

    auto ms = makeFloat ("g", "G", { 0.0f, 500.0f, 1.0f }, 0.0f, "ms", 0);
    for (const auto* typed : { "200ms", "200 MS", "200 Ms", "200" })
        EXPECT_FLOAT_EQ (plainOfText (*ms, typed), 200.0f) << typed;
}

// The factory default is separate from the default the host sees. Without one of its own, a
// parameter uses its plain default: (160 - 50) / 200 = 0.55.
TEST (ParameterFactories, FloatFactoryDefaultIsTheNormalisedPlainValue)
{
    auto plainDefault = makeFloat ("a", "A", { 50.0f, 250.0f, 1.0f }, 160.0f, "ms", 0);
    EXPECT_FLOAT_EQ (plainDefault->factoryDefault(), 0.55f);

    auto ownFactory = makeFloat ("b", "B", { 0.0f, 100.0f, 1.0f }, 10.0f, {}, 0, 25.0f);
    EXPECT_FLOAT_EQ (ownFactory->factoryDefault(), 0.25f);
    // The host's default stays at 10 of 100 although the factory default is 25 of 100.
    EXPECT_FLOAT_EQ (base (*ownFactory).getDefaultValue(), 0.1f);

    auto skewed = makeFloat ("c", "C", { 0.0f, 100.0f, 0.0f, 0.5f }, 25.0f, {}, 0);
    // The comparison range has a step of 1, because zero decimals replace the missing interval.
    // With a skew of 0.5, 25 of 100 lies at the square root of 0.25, which is 0.5.
    EXPECT_FLOAT_EQ (skewed->factoryDefault(), juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f, 0.5f).convertTo0to1 (25.0f));

    // A factory default of 9 lies beyond the end of the range and is clamped to 1 rather than
    // normalised past it.
    auto outside = makeFloat ("d", "D", { 0.0f, 1.0f }, 0.0f, {}, 2, 9.0f);
    EXPECT_FLOAT_EQ (outside->factoryDefault(), 1.0f);
}

// The index is clamped and then divided by the last index, so 1 of five choices gives 1/4 and 7 of
// three gives 2/2. A list with a single choice has a last index of 0 and must give 0 instead of
// dividing by it.
TEST (ParameterFactories, ChoiceFactoryDefaultIsClampedIntoTheList)
{
    struct Case { juce::StringArray choices; int defaultIndex; std::optional<int> factory; float expected; };
    const Case cases[] = {
        { { "a", "b", "c" }, 1, 7, 1.0f },
        { { "a", "b", "c" }, 1, -2, 0.0f },
        { { "a", "b", "c" }, 1, std::nullopt, 0.5f },
        { { "a", "b", "c", "d", "e" }, 1, std::nullopt, 0.25f },
        { { "only" }, 0, std::nullopt, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto p = choice ("c", "C", c.choices, c.defaultIndex, c.factory);
        EXPECT_FLOAT_EQ (p->factoryDefault(), c.expected) << c.choices.joinIntoString (",");
    }
}

TEST (ParameterFactories, ChoiceShowsAndReadsItsOwnStrings)
{
    auto p = choice ("rules", "Rules", { "Classic", "Natural", "Monophonic" }, 1);
    EXPECT_EQ (p->getIndex(), 1);
    EXPECT_EQ (base (*p).getText (1.0f, 100), "Monophonic");
    EXPECT_FLOAT_EQ (base (*p).getValueForText ("Classic"), 0.0f);
}

// The range starts at -60 dB and ends at the given maximum, so 0 dB with a maximum of 12 lies at
// 60/72. A default above the maximum is clamped, as with 10 over 6.
TEST (ParameterFactories, LevelFactoryDefaultIsTheDefaultsPlaceOnTheRange)
{
    EXPECT_NEAR (base (*drums::levelParameter ("output", "Output", 12.0f, 0.0f)).getDefaultValue(), 60.0f / 72.0f, 1e-6f);
    struct Case { float maxDb; float defaultDb; float expected; };
    for (const auto& c : { Case { 12.0f, 0.0f, 60.0f / 72.0f }, Case { 6.0f, 10.0f, 1.0f }, Case { 0.0f, -60.0f, 0.0f } })
    {
        auto p = drums::levelParameter ("l", "L", c.maxDb, c.defaultDb);
        // The factory default belongs to a separate interface, so it is looked up by a cast, and a
        // level without it fails here.
        auto* provider = dynamic_cast<FactoryDefaultProvider*> (p.get());
        ASSERT_NE (provider, nullptr);
        EXPECT_NEAR (provider->factoryDefault(), c.expected, 1e-6f);
    }
}

// The floor of -60 dB is shown as silence, without a unit. A value of -0.04 snaps to zero and must
// not appear as "-0.0 dB".
TEST (ParameterFactories, LevelShowsTenthsOfDecibelsAndInfinityAtTheFloor)
{
    auto p = drums::levelParameter ("output", "Output", 12.0f, 0.0f);
    EXPECT_EQ (p->getLabel(), "dB");
    EXPECT_FLOAT_EQ (p->range.interval, 0.1f);
    struct Case { float plain; const char* text; };
    for (const auto& c : { Case { -60.0f, "-inf" }, Case { 0.0f, "0.0 dB" }, Case { -0.04f, "0.0 dB" },
                           Case { -6.0f, "-6.0 dB" }, Case { 12.0f, "12.0 dB" }, Case { 3.3f, "3.3 dB" } })
        EXPECT_EQ (textOfPlain (*p, c.plain), c.text) << c.plain;
}

// Infinity is accepted in any case, with blanks around it or a unit behind it, and means the
// floor. Text with neither infinity nor a number reads as 0 dB, not as silence.
TEST (ParameterFactories, LevelReadsInfinityAndDecibelText)
{
    auto p = drums::levelParameter ("output", "Output", 12.0f, 0.0f);
    struct Case { const char* typed; float plain; };
    for (const auto& c : { Case { "INF", -60.0f }, Case { " Infinity ", -60.0f }, Case { "-inf dB", -60.0f },
                           Case { "3db", 3.0f }, Case { "-12.5 dB", -12.5f }, Case { "loud", 0.0f } })
        EXPECT_NEAR (plainOfText (*p, c.typed), c.plain, 1e-4f) << c.typed;
}

// The on text matches in any case and with trailing blanks. Otherwise the text is read as a number
// that switches on from 0.5 upwards, so a word without a number means off.
TEST (ParameterFactories, ToggleReadsItsOnTextOrANumber)
{
    auto p = toggle ("t", "T", false, "Off", "On");
    struct Case { const char* typed; float normalised; };
    for (const auto& c : { Case { "ON  ", 1.0f }, Case { "on", 1.0f }, Case { "0.7", 1.0f }, Case { "0.5", 1.0f },
                           Case { "Off", 0.0f }, Case { "0.2", 0.0f }, Case { "maybe", 0.0f } })
        EXPECT_FLOAT_EQ (base (*p).getValueForText (c.typed), c.normalised) << c.typed;
    EXPECT_EQ (base (*p).getText (1.0f, 100), "On");
    EXPECT_EQ (base (*p).getText (0.0f, 100), "Off");
}

// The optional last argument wins over the default in both directions, and leaving it out uses the
// default.
TEST (ParameterFactories, ToggleFactoryDefaultFallsBackToItsDefault)
{
    EXPECT_FLOAT_EQ (toggle ("a", "A", true, "Off", "On")->factoryDefault(), 1.0f);
    EXPECT_FLOAT_EQ (toggle ("b", "B", true, "Off", "On", false)->factoryDefault(), 0.0f);
    EXPECT_FLOAT_EQ (toggle ("c", "C", false, "Off", "On", true)->factoryDefault(), 1.0f);
}

TEST (ParameterFactories, MadeParametersAreAutomatableGenericVersionOneWithoutDeclaredTraits)
{
    // The four factories are held through their common base, so the same checks run on each. An
    // empty optional from traits() means that the parameter declares none.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> made;
    made.push_back (toggle ("t", "T", false, "Off", "On"));
    made.push_back (makeFloat ("f", "F", { 0.0f, 1.0f }, 0.0f, {}, 2));
    made.push_back (choice ("c", "C", { "x", "y" }, 0));
    made.push_back (drums::levelParameter ("l", "L", 12.0f, 0.0f));
    for (auto& p : made)
    {
        SCOPED_TRACE (p->getParameterID().toStdString());
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FALSE (p->isOrientationInverted());
        auto* traits = dynamic_cast<ParameterTraitsProvider*> (p.get());
        ASSERT_NE (traits, nullptr);
        EXPECT_FALSE (traits->traits().has_value());
    }
}
} // namespace
} // namespace halvek::params
