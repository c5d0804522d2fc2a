// What the converter reads from Hydrogen's instrument names: the kind of drum, the stroke and the
// words that tell drums of one kind apart, for names as Hydrogen's kits write them.
#include "tools/kitimport/InstrumentNames.h"

#include <gtest/gtest.h>

namespace halvek::tools::kitimport
{
namespace
{
// One instrument name and the parts expected from it. The lists are compared as vectors, so the
// order of their words counts, and a part the name does not have is an empty list or an empty
// text.
struct NameCase
{
    const char* name;
    Kind kind;
    std::vector<std::string> stroke, rest;
    const char* model;
};

class InstrumentNames : public ::testing::TestWithParam<NameCase>
{
};

// The four checks are EXPECTs, so one run shows each part that a name gets wrong, with the name
// beside it.
TEST_P (InstrumentNames, GiveTheKindTheStrokeAndTheDistinguishingWords)
{
    const auto& c = GetParam();
    const auto parts = analyseName (c.name);
    EXPECT_EQ (parts.kind, c.kind) << c.name;
    EXPECT_EQ (parts.stroke, c.stroke) << c.name;
    EXPECT_EQ (parts.rest, c.rest) << c.name;
    EXPECT_EQ (parts.model, c.model) << c.name;
}

// Different spellings meet in one stroke word: "Rim Click" and "Side Stick" both give "sidestick",
// and "Op" gives "open". Digits split from letters, so "c3" leaves "c" and "3". The words left
// over are in lower case, while the model keeps the text in the brackets as written. "Crash/Ride"
// counts as a crash, and "Bell" or "Stick" without a drum's name falls to percussion.
INSTANTIATE_TEST_SUITE_P (
    HydrogenKits, InstrumentNames,
    ::testing::Values (
        NameCase{"Kick (Tama Superstar 22\")", Kind::kick, {}, {}, "Tama Superstar 22\""},
        NameCase{"Snare Rimshot (Pearl Free Floating Maple 14x3.5)",
                 Kind::snare,
                 {"rimshot"},
                 {},
                 "Pearl Free Floating Maple 14x3.5"},
        NameCase{"Rim Click (Pearl Free Floating Maple 14x3.5)",
                 Kind::snare,
                 {"sidestick"},
                 {},
                 "Pearl Free Floating Maple 14x3.5"},
        NameCase{"Pearl Side Stick", Kind::snare, {"sidestick"}, {"pearl"}, ""},
        NameCase{"Snare 2 Rimshot", Kind::snare, {"rimshot"}, {"2"}, ""},
        NameCase{"Hi-Hat Semiopen (Paiste Alpha Metal edge 14\")",
                 Kind::hihat,
                 {"semi"},
                 {},
                 "Paiste Alpha Metal edge 14\""},
        NameCase{"Sabian Hat Semi-Open", Kind::hihat, {"semi"}, {"sabian"}, ""},
        NameCase{"Sabian Hat Choke", Kind::hihat, {"choke"}, {"sabian"}, ""},
        NameCase{"Pedal HH", Kind::hihat, {"pedal"}, {}, ""},
        NameCase{"VariBreaks Hat 1 Op", Kind::hihat, {"open"}, {"varibreaks", "1"}, ""},
        NameCase{"Closed HH 3", Kind::hihat, {"closed"}, {"3"}, ""},
        NameCase{"Pearl Tom Floor", Kind::tom, {}, {"pearl", "floor"}, ""},
        NameCase{"Floor Tom", Kind::tom, {}, {"floor"}, ""}, NameCase{"tomhi2", Kind::tom, {}, {"2"}, ""},
        NameCase{"c3 - bass drum 1", Kind::kick, {}, {"c", "3", "1"}, ""},
        NameCase{"Crash/Ride Bell (Paiste Rude Crash/Ride 18\")",
                 Kind::crash,
                 {"bell"},
                 {},
                 "Paiste Rude Crash/Ride 18\""},
        NameCase{"Ride Bow (Custom, Zagrebin 22\")", Kind::ride, {"bow"}, {}, "Custom, Zagrebin 22\""},
        NameCase{"Zildjian Splash Choke", Kind::splash, {"choke"}, {"zildjian"}, ""},
        NameCase{"Paiste Bell", Kind::percussion, {"bell"}, {"paiste"}, ""},
        NameCase{"Tambourine Pedal (Pearl PTM-10GH)",
                 Kind::percussion,
                 {"pedal"},
                 {"tambourine"},
                 "Pearl PTM-10GH"},
        NameCase{"Agogo Low (Pearl ECB-23)", Kind::percussion, {}, {"agogo", "low"}, "Pearl ECB-23"},
        NameCase{"Stick", Kind::percussion, {}, {"stick"}, ""},
        NameCase{"Djembe1 Slap", Kind::percussion, {"slap"}, {"djembe", "1"}, ""}),
    [] (const auto& info)
    {
        // GoogleTest takes no blanks or punctuation in a test name, so these are dropped: "Closed
        // HH 3" becomes "ClosedHH3". The results must differ from one another, so two rows that
        // differ just in punctuation would clash.
        std::string name;
        for (const char c : std::string (info.param.name))
            if (std::isalnum ((unsigned char)c) != 0)
                name += c;
        return name;
    });
} // namespace
} // namespace halvek::tools::kitimport
