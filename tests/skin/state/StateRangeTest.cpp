// State ranges of skin controls over a processor playing the render kit with inserts of several
// kinds: the mixer's own tapers, choices, skews that put a centre value at mid travel, and the
// fine steps of insert parameters.
#include "params/ids/MixerRanges.h"
#include "skin/state/StateRange.h"
#include "tests/processor/drum/DrumFixture.h"

#include <cmath>

namespace halvek::drums::testing
{
namespace
{
// Checks the ranges that skin::stateRange gives for control ids against the mixer's own parameter
// specs and hand-computed numbers. SetUp builds a processor and publishes the render kit before
// each test. Tests about inserts then write a channel's chain through setChain before they ask
// range for an id, because an insert id names a channel and a position in its chain. Each range is
// returned by value and describes the chain at the moment of the call, so it has to be fetched
// again after a chain changes.
class StateRangeTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256);
        publish (*processor);
    }

    // Copies the whole map, swaps one channel's chain and hands the map back, so the other
    // channels keep their inserts. A second call for the same channel replaces its chain instead
    // of adding to it.
    void setChain (const std::string& channel, std::vector<InsertState> chain)
    {
        auto chains = processor->inserts_.chains();
        chains[channel] = std::move (chain);
        processor->inserts_.setStates (chains, "Add insert");
    }

    static InsertState insert (std::int64_t uid, const char* type, std::map<std::string, float> params = {})
    {
        return {uid, type, false, std::move (params), 1, {}};
    }

    juce::NormalisableRange<double> range (std::string_view id) { return skin::stateRange (processor->surface, id); }

    std::unique_ptr<TestDrumProcessor> processor;
};

TEST_F (StateRangeTest, MixerIdsUseTheMixersRangeAndTapers)
{
    for (const char* id : {"master.volume", "bus:close.decay", "bus:close.attack", "bus:close.pan", "bus:close.mute"})
    {
        // The dereference needs an id that parses as a mixer parameter, so only such ids may join
        // the list above.
        const auto expected = mixer::parameterSpec (*mixer::parseParameterId (id)).range;
        const auto got = range (id);
        EXPECT_EQ (got.start, expected.start) << id;
        EXPECT_EQ (got.end, expected.end) << id;
        EXPECT_EQ (got.interval, expected.interval) << id;
        for (const double p : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0})
        {
            const float value = expected.convertFrom0to1 ((float)p);
            // The mixer's range works in float and the skin's in double, so the tolerance grows
            // with the value: at -60 it is 1e-4 * 61 = 0.0061.
            EXPECT_NEAR (got.convertFrom0to1 (p), value, 1e-4 * (1.0 + std::abs (value))) << id << " at " << p;
            EXPECT_NEAR (got.convertTo0to1 (value), expected.convertTo0to1 (value), 1e-6) << id << " of " << value;
            // The 0.013 moves the value off a legal step, so a range with an interval has
            // something to snap. At p = 1.0 it also lies past the end.
            EXPECT_NEAR (got.snapToLegalValue (value + 0.013), expected.snapToLegalValue (value + 0.013f),
                         1e-4 * (1.0 + std::abs (value)))
                << id;
        }
    }
}

TEST_F (StateRangeTest, UnknownIdsAndTargetsAreLinear)
{
    // An id that names no known state still gets a usable range, 0 to 1 without steps, rather than
    // a failure.
    const auto unknown = range ("ui.nothing");
    EXPECT_EQ (unknown.start, 0.0);
    EXPECT_EQ (unknown.end, 1.0);
    EXPECT_EQ (unknown.interval, 0.0);
    EXPECT_EQ (unknown.skew, 1.0);
    EXPECT_FALSE (unknown.symmetricSkew);

    const auto stem = range ("stem:kick.k_close.volume");
    EXPECT_EQ (stem.start, -60.0);
    EXPECT_EQ (stem.end, 12.0);
    EXPECT_EQ (stem.interval, 0.0) << "fine steps are for inserts only";
    EXPECT_EQ (range ("stem:kick.k_close.invert").interval, 1.0) << "a switch steps by one";
}

TEST_F (StateRangeTest, CentresSitAtMidTravel)
{
    setChain ("bus:close", {insert (1, "channel_eq"), insert (2, "reverb")});
    struct Case
    {
        const char* id;
        double centre;
    };
    const Case cases[] = {
        {"insert:bus:close.0.lmf_freq", 1000.0}, // the equaliser's default, though its unit is "Hz"
        {"insert:bus:close.0.lf_freq", 200.0},
        {"insert:bus:close.1.long_crossover", std::sqrt (100.0 * 8000.0)}, // geometric middle of a "Hz" range
    };
    // The tolerance is relative, one millionth of the centre: 0.001 for 1000 and about 0.0009 for
    // the geometric middle, which is 894.43.
    for (const auto& c : cases)
        EXPECT_NEAR (range (c.id).convertFrom0to1 (0.5), c.centre, c.centre * 1e-6) << c.id;
}

// The low decay is the minimum plus size times span, so 1.8 seconds is reached at size (1.8 - 0.6)
// / 4.0 = 0.3. That size has to sit at mid travel, but only in the long mode.
TEST_F (StateRangeTest, ReverbSizeCentresOnTheLowDecayOf1Point8SecondsInTheLongMode)
{
    setChain ("return:verb", {insert (1, "reverb", {{"mode", 0.0f}, {"long_decay_low_min", 0.6f}, {"long_decay_low_span", 4.0f}})});
    EXPECT_EQ (range ("insert:return:verb.0.size").skew, 1.0) << "short mode";

    setChain ("return:verb", {insert (1, "reverb", {{"mode", 1.0f}, {"long_decay_low_min", 0.6f}, {"long_decay_low_span", 4.0f}})});
    const auto size = range ("insert:return:verb.0.size");
    // A skew s maps a position p to p^(1/s) on a 0 to 1 range. For 0.5 to land on 0.3, s must be
    // log 0.5 / log 0.3, about 0.576.
    EXPECT_NEAR (size.skew, std::log (0.5) / std::log (0.3), 1e-6); // from float values
    EXPECT_NEAR (size.convertFrom0to1 (0.5), 0.3, 1e-6);
    EXPECT_EQ (size.interval, 0.0) << "the size never steps";

    // With a span of 0 the size cannot change the decay, and solving for the centre would divide
    // by zero, so the range has to stay linear.
    setChain ("return:verb", {insert (1, "reverb", {{"mode", 1.0f}, {"long_decay_low_min", 0.6f}, {"long_decay_low_span", 0.0f}})});
    EXPECT_EQ (range ("insert:return:verb.0.size").skew, 1.0) << "no span";
}

TEST_F (StateRangeTest, FineStepsFollowKindParameterAndUnit)
{
    setChain ("bus:close", {insert (1, "bus_comp"), insert (2, "transient"), insert (3, "fet_comp"), insert (4, "tape"),
                            insert (5, "saturation")});
    struct Case
    {
        const char* id;
        double interval;
    };
    // The same parameter name can step differently by kind: attack moves by 1.0 on the transient
    // insert and by 0.1 on fet_comp.
    const Case cases[] = {
        {"insert:bus:close.0.threshold", 0.0}, // its "dB" stays continuous
        {"insert:bus:close.0.makeup", 0.1},
        {"insert:bus:close.0.ratio", 1.0}, // choices
        {"insert:bus:close.0.mix", 0.0},   // "%" from 0 to 1
        {"insert:bus:close.1.attack", 1.0}, // "%" from -100 to 100, shown in tenths
        {"insert:bus:close.1.output", 0.1},
        {"insert:bus:close.2.harmonics", 0.1},
        {"insert:bus:close.2.attack", 0.1}, // no unit
        {"insert:bus:close.3.tone", 0.0},
        {"insert:bus:close.3.drive", 0.0},
        {"insert:bus:close.4.amount", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (range (c.id).interval, c.interval, 1e-12) << c.id;
    // No value and a value of false are different answers: ratio steps through choices and gives
    // none, while threshold gives false and keeps an interval of 0.
    EXPECT_FALSE (skin::fineStepOf (processor->surface, "insert:bus:close.0.ratio").has_value());
    EXPECT_EQ (skin::fineStepOf (processor->surface, "insert:bus:close.0.threshold"), std::optional<bool> (false));
    EXPECT_EQ (skin::stepScale (processor->surface, "insert:bus:close.1.sustain"), 10.0);
    EXPECT_EQ (skin::stepScale (processor->surface, "insert:bus:close.1.output"), 1.0);
}
} // namespace
} // namespace halvek::drums::testing
