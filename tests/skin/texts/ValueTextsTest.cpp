// Value texts and display specs of state ids over a processor playing the render kit (buses
// "close" and "oh", return "verb", pieces kick, crash and hihat): mixer levels, pans, times and
// pitches, the kit's targets, and inserts of several kinds in the processor's insert host.
#include "skin/texts/InsertTexts.h"
#include "skin/texts/ParameterDisplay.h"
#include "skin/texts/ValueTexts.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
using skin::hintValueText;
using skin::valueText;

// The sign is spelled as its UTF-8 bytes and read through CharPointer_UTF8, because juce::String
// takes a plain char literal as ASCII.
const juce::String infinity = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
// This must stay below infinity: objects at namespace scope in one source file are initialised in
// the order they are defined.
const juce::String minusInfinity = "-" + infinity;

// One row of a table: check() stores the value under the id and compares the texts read back. Rows
// run in order on one processor, so a stored value stays until a later row with the same id
// overwrites it.
struct TextCase
{
    const char* id;
    float value;
    juce::String hint;  // short text of popups and tooltips
    juce::String units; // text of menus; not checked when empty
};

class ValueTextsTest : public DrumProcessorTest
{
protected:
    // The base fixture must be set up before makeProcessor is used. A fatal failure here keeps the
    // test body from running, so the bodies can use the current kit without a null check of their
    // own.
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256);
        publish (*processor);
        ASSERT_NE (processor->surface.currentKit(), nullptr);
    }

    // Goes through the surface both ways, so a row covers storing as well as formatting. As empty
    // units mean "not checked", a row cannot demand an empty menu text;
    // InsertParametersReadByKindAndUnit compares such texts directly.
    void check (const TextCase& c)
    {
        auto& surface = processor->surface;
        surface.setStateValue (c.id, c.value);
        EXPECT_EQ (hintValueText (surface, c.id), c.hint) << c.id << " = " << c.value;
        if (c.units.isNotEmpty())
        {
            EXPECT_EQ (valueText (surface, c.id), c.units) << c.id << " = " << c.value;
        }
    }

    // Puts the inserts into the channel's chain of the processor's insert host.
    void setChain (const std::string& channel, std::vector<InsertState> chain)
    {
        // A copy of all chains is changed and handed back whole. Only the named channel's chain is
        // replaced, so filling "return:verb" after "bus:close" leaves the first one in place.
        auto chains = processor->inserts_.chains();
        chains[channel] = std::move (chain);
        processor->inserts_.setStates (chains, "Add insert");
    }

    std::unique_ptr<TestDrumProcessor> processor;
};

TEST_F (ValueTextsTest, MixerValuesReadInDecibelsSidesTimesAndSemitones)
{
    // Set before the table runs, because the return's volume row counts on it: -10.4 + 3.0 is
    // -7.4, which reads "-7".
    processor->surface.returnReadOffsets["verb"] = 3.0f;
    // Positive pan reads as left and negative as right; -0.004 is less than half a percent and
    // reads as the centre. Pitch is rounded to a tenth and drops a zero decimal, so 1.96 reads
    // "+2" while -0.5 keeps its digit.
    const TextCase cases[] = {
        {"bus:close.volume", -12.34f, "-12.3", ""},
        {"bus:close.volume", -59.9f, "-60", ""}, // no decimals at or below -40
        {"bus:close.volume", -45.0f, "-45", ""},
        {"bus:close.volume", 3.0f, "+3.0", ""},
        {"bus:close.volume", -60.0f, minusInfinity, ""},
        {"return:verb.volume", -10.4f, "-7", ""}, // its offset added, never decimals
        {"bus:close.pan", 0.3f, "L30", ""},
        {"bus:close.pan", -0.004f, "C", ""},
        {"bus:close.pan", -0.25f, "R25", ""},
        {"bus:close.width", 0.5f, "50%", ""},
        {"bus:close.decay", 10000.0f, infinity, ""},
        {"bus:close.hold", 10000.0f, infinity, ""},
        {"piece:kick.send:verb", -60.0f, minusInfinity, ""},
        {"piece:kick.send:verb", -12.4f, "-12", ""},
        {"piece:kick.pitch", 0.03f, "0", ""},
        {"piece:kick.pitch", 1.96f, "+2", ""},
        {"piece:kick.pitch", -0.5f, "-0.5", ""},
    };
    for (const auto& c : cases)
        check (c);
}

TEST_F (ValueTextsTest, EnvelopeTimesReadInMillisecondsThenSeconds)
{
    // The taper snaps stored times: the expectation is made from the value the mixer kept.
    auto& surface = processor->surface;
    // The times fall into all three ranges of the expectation below, provided the taper moves them
    // only a little: 3 reads in tenths of a millisecond, 12.4 and 250 in whole ones, 1549 and 4000
    // in seconds.
    for (const float ms : {3.0f, 12.4f, 250.0f, 1549.0f, 4000.0f})
    {
        surface.setStateValue ("bus:close.decay", ms);
        const double kept = surface.stateValue ("bus:close.decay");
        // The limits lie where rounding would reach the next form: 9.95 would round to 10.0 and
        // 999.5 to 1000 ms. A kept 1549 gives 15.49, rounded to 15, divided by 10: "1.5 s".
        const juce::String expected = kept < 9.95   ? juce::String (std::round (kept * 10.0) / 10.0) + " ms"
                                      : kept < 999.5 ? juce::String ((int)std::round (kept)) + " ms"
                                                     : juce::String (std::round (kept / 100.0) / 10.0, 1) + " s";
        EXPECT_EQ (hintValueText (surface, "bus:close.decay"), expected) << ms << " kept as " << kept;
    }
}

TEST_F (ValueTextsTest, TargetsReadAsTrimsLevelsSwitchesAndDelays)
{
    // The two columns round differently for one value: a stem level of -3.44 is "-3" in the hint
    // but "-3.4 dB" in the menu, while a trim keeps its decimal in both. A trim of 0.04 rounds to
    // zero and gets no plus sign.
    const TextCase cases[] = {
        {"trigger:kick.trim", 0.04f, "0.0", "0.0 dB"},
        {"trigger:kick.trim", -3.25f, "-3.3", "-3.3 dB"}, // half away from zero
        {"stem:kick.k_close.volume", -60.0f, minusInfinity, "-inf"},
        {"stem:kick.k_close.volume", -3.44f, "-3", "-3.4 dB"},
        {"stem:kick.k_close.volume", -2.5f, "-3", "-2.5 dB"}, // half away from zero
        {"stem:kick.k_close.invert", 1.0f, "Inverted", "Inverted"},
        {"stem:kick.k_close.invert", 0.0f, "Normal", "Normal"},
        {"piece:kick.curveOn", 1.0f, "On", "On"},
        {"piece:kick.curve", -7.0f, "-7", "-7"},
    };
    for (const auto& c : cases)
        check (c);
}

TEST_F (ValueTextsTest, InsertParametersReadByKindAndUnit)
{
    // Builds an insert from the three things that vary here. The uid is not what the ids below
    // use: they count places in the channel's chain from 0, so uid 7 is reached as
    // "insert:return:verb.0".
    const auto state = [] (std::int64_t uid, const char* type, std::map<std::string, float> params)
    { return InsertState{uid, type, false, std::move (params), 1, {}}; };
    setChain ("bus:close", {state (1, "fet_comp", {{"output", -14.0f}, {"input", 16.6f}}),
                            state (2, "transient", {{"attack", 15.44f}, {"sustain", 0.0f}}),
                            state (3, "tape", {{"tone", 0.55f}}),
                            state (4, "bus_comp", {{"makeup", 2.6f}, {"threshold", 12.18f}, {"attack", 4.0f}}),
                            state (5, "channel_eq", {{"hpf", 20.01f}, {"lmf_freq", 1500.0f}, {"lpf", 19000.0f}}),
                            state (6, "saturation", {{"amount", 0.25f}})});
    setChain ("return:verb", {state (7, "reverb", {{"mode", 0.0f}, {"size", 0.5f}, {"short_scale_min", 0.2f}}),
                              state (8, "reverb", {{"mode", 1.0f}, {"size", 0.0f}, {"long_decay_low_min", 0.01f},
                                                   {"long_decay_low_span", 0.1f}})});
    // Carries no value, unlike TextCase: the chains set above already hold the values, and the
    // rows only read them.
    struct InsertCase
    {
        const char* id;
        juce::String hint, units;
    };
    // Hints and menu texts follow separate rules. The transient attack of 15.44 reads as a tenth
    // of itself in both, but a tone of 0.55 is "+1" against "0.6", and an amount of 0.25 is "25%"
    // against "0.3".
    const InsertCase cases[] = {
        {"insert:bus:close.0.output", "-4.0", "-4.0 dB"}, // shown 10 above its stored value
        {"insert:bus:close.0.input", "+6.6", "6.6 dB"},   // and 10 below
        {"insert:bus:close.1.attack", "+1.5", "1.5"},
        {"insert:bus:close.1.sustain", "0.0", "0.0"},
        {"insert:bus:close.2.tone", "+1", "0.6"},
        {"insert:bus:close.3.makeup", "+2.6", "2.6 dB"},
        {"insert:bus:close.3.threshold", "+12", "12.2 dB"},
        {"insert:bus:close.3.attack", "10 ms", "10 ms"}, // a numeric choice in "ms"
        {"insert:bus:close.4.hpf", "Off", "OUT"},        // within 0.1 % of its off end at 20
        {"insert:bus:close.4.lmf_freq", "1.5k", "1.5 kHz"},
        {"insert:bus:close.4.lpf", "19k", "19.0 kHz"},
        {"insert:bus:close.5.amount", "25%", "0.3"},
        {"insert:return:verb.0.size", "625 ms", "0.5"},
        {"insert:return:verb.1.size", "0.1 s", "0.0"}, // the long decay never reads below 0.05 s
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (hintValueText (processor->surface, c.id), c.hint) << c.id;
        EXPECT_EQ (valueText (processor->surface, c.id), c.units) << c.id;
    }

    // Just past the off end it reads as a number again.
    setChain ("bus:close", {state (1, "channel_eq", {{"hpf", 20.03f}})});
    // 0.1 % of 20 is 0.02, so 20.01 above still counted as off and 20.03 does not. The number
    // itself rounds to "20".
    EXPECT_EQ (hintValueText (processor->surface, "insert:bus:close.0.hpf"), "20");
    // Ids that name nothing read as nothing.
    for (const char* id : {"insert:bus:close.9.hpf", "insert:bus:close.0.nothing", "insert:nonsense", "bus:gone.volume",
                           "setting:unknown"})
    {
        // The chain now holds a single insert, so index 9 is past its end. The other ids fail on
        // the parameter name, the form of the id, the bus and the setting; each must give an empty
        // text from both functions.
        EXPECT_EQ (hintValueText (processor->surface, id), "") << id;
        EXPECT_EQ (valueText (processor->surface, id), "") << id;
    }
}

TEST_F (ValueTextsTest, SpecsDescribeMixerIdsAndTargets)
{
    auto& surface = processor->surface;
    const auto stem = skin::parameterSpec (surface, "stem:kick.k_close.volume");
    // Fatal, since the lines below dereference the optional.
    ASSERT_TRUE (stem.has_value());
    EXPECT_EQ (stem->label, "Level");
    EXPECT_EQ (stem->minValue, -60.0f);
    EXPECT_EQ (stem->maxValue, 12.0f);
    EXPECT_EQ (stem->unit, "dB");
    EXPECT_TRUE (stem->primary);
    EXPECT_FALSE (stem->advanced);

    const auto level = skin::parameterSpec (surface, "bus:close.volume");
    ASSERT_TRUE (level.has_value());
    EXPECT_EQ (level->id, "bus:close.volume");
    EXPECT_EQ (level->unit, "dB");
    // A mixer id takes its label from the surface's own name for the state, whereas the stem
    // target above has the fixed label "Level".
    EXPECT_EQ (level->label, surface.stateName ("bus:close.volume"));

    const auto mute = skin::parameterSpec (surface, "bus:close.mute");
    ASSERT_TRUE (mute.has_value());
    // The order matters as well as the words, as the vectors are compared element by element.
    EXPECT_EQ (mute->choices, (std::vector<std::string>{"Off", "On"}));
    const auto phase = skin::parameterSpec (surface, "piece:kick.phase");
    ASSERT_TRUE (phase.has_value());
    EXPECT_EQ (phase->choices, (std::vector<std::string>{"Normal", "Inverted"}));
    const auto output = skin::parameterSpec (surface, "bus:close.output");
    ASSERT_TRUE (output.has_value());
    // Guards front(), which is undefined on an empty vector. Only the first choice is pinned; the
    // rest of the list is left open.
    ASSERT_FALSE (output->choices.empty());
    EXPECT_EQ (output->choices.front(), "Master");

    const auto curveOn = skin::parameterSpec (surface, "setting:curve07On");
    ASSERT_TRUE (curveOn.has_value());
    EXPECT_EQ (curveOn->choices, (std::vector<std::string>{"Off", "On"}));

    // An id of a known form whose bus does not exist gets no spec, and neither does "ui.page".
    // isParameterId below draws the same line for a trigger whose piece is missing.
    EXPECT_FALSE (skin::parameterSpec (surface, "bus:gone.volume").has_value());
    EXPECT_FALSE (skin::parameterSpec (surface, "ui.page").has_value());
    EXPECT_TRUE (skin::isParameterId (surface, "trigger:kick.trim"));
    EXPECT_FALSE (skin::isParameterId (surface, "trigger:gone.trim"));
}
} // namespace
} // namespace halvek::drums::testing
