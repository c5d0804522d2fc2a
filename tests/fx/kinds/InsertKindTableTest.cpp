// The kind tables against transcription faults: order and sizes, per-kind invariants, the flags
// and off ends on exactly their lists, meters, assets, versions and spot values.
#include "fx/kinds/InsertKindTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace halvek::fx
{
namespace
{
// Compares the table from insertKindTable() with a second copy written out by hand, so that a slip
// in either one shows up as a mismatch. The first test pins order, names, versions and sizes, and
// the later ones look kinds and parameters up by key and id through kindOf() and specOf(). Flags
// and off ends are compared against complete lists, so an unlisted parameter that carries one
// fails as well. Nothing here changes the table. A deliberate change to a kind has to be made in
// the matching list here too.
struct Expected
{
    const char* key;
    const char* displayName;
    std::int32_t category;
    std::int32_t version;
    std::size_t params;
};

// Rows stand in table order because the test compares by index: a kind inserted in the middle
// shifts every later row. The last column is the number of parameters, 0 for "empty".
const Expected expectedKinds[] = {
    {"fet_comp", "FET Comp", 1, 1, 8},
    {"bus_comp", "Bus Comp", 1, 2, 8},
    {"dist_comp", "Dist Comp", 1, 1, 9},
    {"tube_opto", "Tube Opto", 1, 1, 4},
    {"solid_opto", "Solid Opto", 1, 1, 4},
    {"vca_160", "VCA 160", 1, 1, 5},
    {"broadcast_comp", "Broadcast Comp", 1, 1, 7},
    {"dyna_430", "Dyna 430", 1, 1, 7},
    {"thrust_comp", "Thrust Comp", 1, 1, 9},
    {"vari_mu", "Vari-Mu 670", 1, 1, 5},
    {"diode_609", "Diode 609", 1, 1, 7},
    {"photo_comp", "Photo Comp", 1, 1, 6},
    {"channel_eq", "EQ", 0, 3, 17},
    {"transient", "Transient", 1, 1, 5},
    {"saturation", "Saturation", 2, 1, 2},
    {"magneto", "Zuravud IVU", 2, 1, 22},
    {"tube_drive", "Tube Drive", 2, 1, 5},
    {"valve_eq", "Valve EQ", 0, 1, 13},
    {"fet_output", "FET Output", 2, 1, 1},
    {"line_amp", "Line Amp", 2, 1, 5},
    {"master_eq", "Master EQ", 0, 1, 7},
    {"tape", "Tape", 2, 1, 5},
    {"reverb", "Reverb", 3, 1, 28},
    {"ir_reverb", "IR Reverb", 3, 1, 5},
    {"empty", "No insert", 5, 1, 0},
};

// Linear search by exact key. A miss throws, so a mistyped key ends the test with a message
// instead of yielding some default entry. The result refers into the table itself, so it relies on
// insertKindTable() returning an object that outlives the call.
const InsertKind& kindOf (const std::string& key)
{
    for (const auto& entry : insertKindTable())
        if (entry.key == key)
            return entry;
    throw std::runtime_error ("no kind " + key);
}

// Searches within one kind only, since ids such as "voicing" and "threshold" occur in several
// kinds. An unknown key throws from kindOf() and an unknown id throws here, so the two messages
// tell the cases apart. The first match is the only one, as ids are checked to be unique within a
// kind.
const InsertParamSpec& specOf (const std::string& key, const std::string& id)
{
    for (const auto& spec : kindOf (key).params)
        if (spec.id == id)
            return spec;
    throw std::runtime_error ("no parameter " + key + "." + id);
}

// "transient" shares the dynamics category but has no gain reduction meter, so the category alone
// would not do for the meter test.
bool isCompressor (const InsertKind& entry)
{
    return entry.category == InsertKind::dynamics && entry.key != "transient";
}

TEST (InsertKindTable, ListsTheKindsInOrderWithTheirNamesCategoriesVersionsAndSizes)
{
    const auto& table = insertKindTable();
    // Both size checks assert rather than expect, because the loop indexes the two lists together
    // and would read past the shorter one.
    ASSERT_EQ (table.size(), std::size (expectedKinds));
    ASSERT_EQ (table.size(), insertKindCount);
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (expectedKinds[i].key);
        EXPECT_EQ (table[i].key, expectedKinds[i].key);
        EXPECT_EQ (table[i].displayName, expectedKinds[i].displayName);
        EXPECT_EQ (table[i].category, expectedKinds[i].category);
        EXPECT_EQ (table[i].version, expectedKinds[i].version);
        EXPECT_EQ (table[i].params.size(), expectedKinds[i].params);
        EXPECT_EQ (table[i].create, nullptr); // the catalogue adds the factories
    }
}

TEST (InsertKindTable, EveryParameterIsConsistentWithinItsKind)
{
    for (const auto& entry : insertKindTable())
    {
        // A fresh set for each kind: ids must be unique within a kind but may repeat across kinds.
        std::set<std::string> ids;
        for (const auto& spec : entry.params)
        {
            SCOPED_TRACE (entry.key + "." + spec.id);
            // insert() returns false in second when the id is already in the set, which marks a
            // duplicate.
            EXPECT_TRUE (ids.insert (spec.id).second) << "duplicate id";
            EXPECT_FALSE (spec.label.empty());
            EXPECT_LT (spec.minValue, spec.maxValue);
            EXPECT_GE (spec.defaultValue, spec.minValue);
            EXPECT_LE (spec.defaultValue, spec.maxValue);
            // The two flags exclude each other, but a parameter may have neither, as
            // "magneto.quality" does.
            EXPECT_FALSE (spec.primary && spec.advanced);
            EXPECT_TRUE (spec.scale == InsertParamSpec::linear || spec.scale == InsertParamSpec::logarithmic);
            // A parameter with choices stores an index into them, so three choices need the range
            // 0 to 2. The default has to be a whole number to name one choice, and the scale has
            // to be linear to step evenly through them.
            if (!spec.choices.empty())
            {
                EXPECT_EQ (spec.minValue, 0.0f);
                EXPECT_EQ (spec.maxValue, (float)spec.choices.size() - 1.0f);
                EXPECT_EQ (spec.defaultValue, std::round (spec.defaultValue));
                EXPECT_EQ (spec.scale, InsertParamSpec::linear);
            }
            // "mix" is held as a fraction from 0 to 1 although its unit is the percent sign, and
            // it starts at the top of its range.
            if (spec.id == "mix")
            {
                EXPECT_EQ (spec.minValue, 0.0f);
                EXPECT_EQ (spec.maxValue, 1.0f);
                EXPECT_EQ (spec.defaultValue, 1.0f);
                EXPECT_EQ (spec.unit, "%");
            }
            // find_first_not_of() gives npos when each character is a lower-case letter, a digit
            // or an underscore. The dot is excluded, which keeps the "kind.parameter" names used
            // in these tests unambiguous.
            for (const auto& id : ids)
                EXPECT_TRUE (id.find_first_not_of ("abcdefghijklmnopqrstuvwxyz0123456789_") ==
                             std::string::npos)
                    << id;
        }
    }
}

TEST (InsertKindTable, AdvancedExactlyOnTheVoicingAndTuningParametersAndPrimaryOnTheRest)
{
    // Full names are needed here because the same id can be advanced in one kind and absent or
    // different in another.
    std::set<std::string> advanced = {
        "fet_comp.voicing",  "fet_comp.harmonics",        "bus_comp.voicing",  "bus_comp.release_1600",
        "channel_eq.black",  "channel_eq.voicing",        "transient.floor",   "saturation.comp",
        "line_amp.amp_trim", "line_amp.transformer_trim", "master_eq.voicing", "tape.voicing",
        "tape.rolloff",
    };
    // The reverb's internal tuning parameters are collected by prefix instead of being listed one
    // by one.
    for (const auto& spec : kindOf ("reverb").params)
        if (spec.id.starts_with ("short_") || spec.id.starts_with ("long_"))
            advanced.insert ("reverb." + spec.id);
    // Since the prefix loop reads the table under test, it would not notice a lost or renamed
    // parameter. The fixed total does: 13 names above plus 25 of the reverb's 28 parameters.
    EXPECT_EQ (advanced.size(), 13u + 25u);

    for (const auto& entry : insertKindTable())
        for (const auto& spec : entry.params)
        {
            const auto name = entry.key + "." + spec.id;
            // count() on a set is 0 or 1, so this fails both for a listed parameter without the
            // flag and for an unlisted one with it.
            EXPECT_EQ (spec.advanced, advanced.count (name) == 1) << name;
            // A parameter that is not advanced must be primary, with "magneto.quality" as the
            // single exception.
            EXPECT_EQ (spec.primary, advanced.count (name) == 0 && name != "magneto.quality") << name;
        }
}

TEST (InsertKindTable, OffEndsExactlyWhereTheyReadAsOff)
{
    const std::map<std::string, std::int32_t> offEnds = {
        {"fet_comp.harmonics", InsertParamSpec::offAtMin},
        {"broadcast_comp.gate", InsertParamSpec::offAtMin},
        {"diode_609.limit_threshold", InsertParamSpec::offAtMax},
        {"channel_eq.hpf", InsertParamSpec::offAtMin},
        {"channel_eq.lpf", InsertParamSpec::offAtMax},
    };
    for (const auto& entry : insertKindTable())
        for (const auto& spec : entry.params)
        {
            const auto name = entry.key + "." + spec.id;
            const auto found = offEnds.find (name);
            // A parameter missing from the map must say noOffEnd, so an extra off end in the table
            // fails as surely as a lost one.
            EXPECT_EQ (spec.offEnd, found == offEnds.end() ? InsertParamSpec::noOffEnd : found->second)
                << name;
        }

    struct Case
    {
        const char* key;
        const char* id;
        float value;
        bool off;
    };
    // The values sit on both sides of a small tolerance around the off end. For harmonics, -23.98
    // still reads as off, 0.02 above the end at -24, while -23.9 does not. For the low-pass, 19990
    // is off and 19900 is not. The gate is off at 0 but already on at 0.001. The last row has no
    // off end, so it never reads as off.
    const Case cases[] = {
        {"fet_comp", "harmonics", -24.0f, true},
        {"fet_comp", "harmonics", -23.98f, true},
        {"fet_comp", "harmonics", -23.9f, false},
        {"broadcast_comp", "gate", 0.0f, true},
        {"broadcast_comp", "gate", 0.001f, false},
        {"diode_609", "limit_threshold", 16.0f, true},
        {"diode_609", "limit_threshold", 15.9f, false},
        {"channel_eq", "hpf", 20.0f, true},
        {"channel_eq", "hpf", 20.01f, true},
        {"channel_eq", "hpf", 21.0f, false},
        {"channel_eq", "lpf", 20000.0f, true},
        {"channel_eq", "lpf", 19990.0f, true},
        {"channel_eq", "lpf", 19900.0f, false},
        {"channel_eq", "lf_gain", -12.0f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (readsAsOff (specOf (c.key, c.id), c.value), c.off)
            << c.key << "." << c.id << " " << c.value;
}

TEST (InsertKindTable, MetersAndAssetSlots)
{
    for (const auto& entry : insertKindTable())
    {
        SCOPED_TRACE (entry.key);
        // Joining id and label into one string lets a single vector comparison check the number,
        // order and naming of the meters.
        std::vector<std::string> meters;
        for (const auto& meter : entry.meters)
        {
            meters.push_back (meter.id + "/" + meter.label);
            EXPECT_EQ (meter.unit, "dB");
        }
        // Each compressor has exactly the one meter, "magneto" has its five in this order, and all
        // other kinds have none.
        if (isCompressor (entry))
            EXPECT_EQ (meters, (std::vector<std::string>{"gr/Gain reduction"}));
        else if (entry.key == "magneto")
            EXPECT_EQ (meters, (std::vector<std::string>{"removed/Removed", "low_act/Low activity",
                                                         "mid_act/Mid activity", "high_act/High activity",
                                                         "overall_act/Overall activity"}));
        else
            EXPECT_TRUE (meters.empty());

        if (entry.key == "ir_reverb")
        {
            // Asserted so that assets[0] is not read from an empty list.
            ASSERT_EQ (entry.assets.size(), 1u);
            EXPECT_EQ (entry.assets[0].id, "ir");
            EXPECT_EQ (entry.assets[0].label, "Impulse response");
            EXPECT_EQ (entry.assets[0].kind, 0);
        }
        else
            EXPECT_TRUE (entry.assets.empty());

        // Only the two kinds whose version is above 1 carry an upgrade function. Raising another
        // kind's version means giving it an upgrade and extending this line.
        EXPECT_EQ (entry.upgrade != nullptr, entry.key == "bus_comp" || entry.key == "channel_eq");
    }
}

TEST (InsertKindTable, SpotValues)
{
    struct Case
    {
        const char* key;
        const char* id;
        float defaultValue;
        const char* label;
        const char* unit;
    };
    // The defaults are compared exactly, not within a tolerance, so a single wrong digit in a
    // value such as -9.79144 fails. The rows lean towards long decimals and units that are easy to
    // mistype.
    const Case cases[] = {
        {"reverb", "mode", 0.0f, "Character", ""},
        {"reverb", "size", 0.5f, "Size", ""},
        {"reverb", "short_gain", -20.8f, "Short Gain", "dB"},
        {"reverb", "short_delay", 14.25f, "Short Delay", "ms"},
        {"reverb", "long_gain", -9.79144f, "Long Gain", "dB"},
        {"reverb", "long_predelay", 62.9892f, "Long Predelay", "ms"},
        {"reverb", "long_size", 0.387347f, "Long Size", ""},
        {"reverb", "long_decay_low_span", 2.9285f, "Long Decay Low Span", "s"},
        {"reverb", "long_bandwidth", 16121.9f, "Long Bandwidth", "Hz"},
        {"reverb", "long_low_shelf_hz", 216.128f, "Long Low Shelf", "Hz"},
        {"reverb", "long_damp", 9641.17f, "Long Damping", "Hz"},
        {"reverb", "long_decay_diff1", 0.748262f, "Long Decay Diffusion 1", ""},
        {"reverb", "long_mod_depth", 0.458042f, "Long Mod Depth", "ms"},
        {"reverb", "long_early_ms", 32.0f, "Long Early Spread", "ms"},
        {"transient", "floor", 1.0f, "Voicing", ""},
        {"bus_comp", "threshold", 13.0f, "Threshold", "dB"},
        {"broadcast_comp", "threshold", 8.0f, "Threshold", "dBm"},
        {"vca_160", "ratio", 4.0f, "Compression", ":1"},
        {"magneto", "source", 600.0f, "Source", "ohm"},
        {"valve_eq", "top_freq", 1.0f, "Top Freq", "kHz"},
        {"tape", "rolloff", 20000.0f, "HF Rolloff", "Hz"},
        {"ir_reverb", "highcut", 20000.0f, "High Cut", "Hz"},
    };
    for (const auto& c : cases)
    {
        // A wrong key or id in a row throws here and ends the test.
        const auto& spec = specOf (c.key, c.id);
        EXPECT_EQ (spec.defaultValue, c.defaultValue) << c.key << "." << c.id;
        EXPECT_EQ (spec.label, c.label) << c.key << "." << c.id;
        EXPECT_EQ (spec.unit, c.unit) << c.key << "." << c.id;
    }

    const auto& trim = specOf ("valve_eq", "trim");
    // The default of a choice parameter is an index, so it is cast and looked up to see which text
    // it selects. at() throws on an index outside the list instead of reading past it. Entry 21
    // reads "0" and entry 27, six steps on, reads "+1.5".
    EXPECT_EQ (trim.choices.at ((std::size_t)trim.defaultValue), "0");
    EXPECT_EQ (trim.choices.at (21), "0");
    EXPECT_EQ (trim.choices.at (27), "+1.5");
    const auto& input = specOf ("valve_eq", "input");
    EXPECT_EQ (input.choices.at ((std::size_t)input.defaultValue), "0");
    // Index 1 is also this parameter's default in the rows above, so the kind starts on "Ideal".
    EXPECT_EQ (specOf ("transient", "floor").choices.at (1), "Ideal");

    // Collects the ids in table order, because the position of a parameter is the index by which
    // it is set.
    std::vector<std::string> bands;
    for (const auto& spec : kindOf ("master_eq").params)
        bands.push_back (spec.id);
    EXPECT_EQ (bands, (std::vector<std::string>{"g60", "g250", "g600", "g2k", "g5k", "g12k", "voicing"}));

    // The list is gathered in table order and compared whole, so a parameter that is missing from
    // it must be linear.
    std::vector<std::string> logarithmic;
    for (const auto& entry : insertKindTable())
        for (const auto& spec : entry.params)
            if (spec.scale == InsertParamSpec::logarithmic)
                logarithmic.push_back (entry.key + "." + spec.id);
    EXPECT_EQ (logarithmic, (std::vector<std::string>{
                                "vca_160.ratio",         "dyna_430.ratio",        "channel_eq.lf_freq",
                                "channel_eq.lmf_freq",   "channel_eq.hmf_freq",   "channel_eq.hf_freq",
                                "channel_eq.hpf",        "channel_eq.lpf",        "magneto.source",
                                "magneto.low_freq",      "magneto.low_q",         "magneto.mid_freq",
                                "magneto.mid_q",         "magneto.high_freq",     "magneto.high_q",
                                "reverb.long_crossover", "reverb.long_bandwidth", "reverb.long_low_shelf_hz",
                                "reverb.long_damp",      "ir_reverb.lowcut",      "ir_reverb.highcut"}));
}

TEST (InsertKindTable, ParameterDefaultsFollowTheSetParamOrder)
{
    // The values come in parameter order without names, so reordering a kind's parameters shows up
    // here.
    EXPECT_EQ (parameterDefaults ("tape"), (std::vector<float>{0.0f, 0.5f, 0.0f, 0.0f, 20000.0f}));
    EXPECT_EQ (parameterDefaults ("fet_comp"),
               (std::vector<float>{10.0f, -10.0f, 4.0f, 7.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
    // A known kind without parameters and an unknown key both give an empty list, so a caller
    // can't tell them apart by the result. "Tape" is a display name, not a key, and the lookup is
    // case-sensitive.
    EXPECT_TRUE (parameterDefaults ("empty").empty());
    EXPECT_TRUE (parameterDefaults ("Tape").empty());
}
} // namespace
} // namespace halvek::fx
