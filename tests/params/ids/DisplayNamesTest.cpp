// Display names of mixer parameter words, returns and insert parameters.
#include "params/ids/DisplayNames.h"

#include "tests/params/ids/KitFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::drums;

// Checks how parameter ids become text for people. Mixer words and return ids are matched against
// the shared id kit and fall back to the id's own text when the kit is null or does not know the
// return. An insert's name is joined from up to three parts: the channel's name from the kit, the
// kind's name for the type found in the chain slot, and the parameter's label from the catalogue.
// Kit, chains and catalogue are passed in separately, so the cases can take away one part at a
// time.
TEST (DisplayNames, ParameterWordsReadAsNames)
{
    const auto kit = halvek::test::makeIdKit();
    struct Case
    {
        const char* word;
        const char* expected;
    };
    // Envelope words get full names, other words only an upper-case first letter. "élan" stays as
    // it is because it does not start with an ASCII letter, and "send:hall" keeps "hall" in lower
    // case because an unknown return id is shown raw.
    const Case cases[]{
        {"volume", "Volume"},
        {"pitchMode", "PitchMode"},
        {"env", "Envelope"},
        {"hold", "Envelope Hold"},
        {"decay", "Envelope Decay"},
        {"attack", "Envelope Attack"},
        {"send:room", "Room Send"},
        {"sendPre:room", "Room Send (Pre)"},
        {"send:hall", "hall Send"},
        {"Volume", "Volume"},
        {"1x", "1x"},
        {"élan", "élan"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (parameterDisplayName (&kit, c.word), c.expected) << c.word;

    EXPECT_EQ (parameterDisplayName (nullptr, "send:room"), "room Send");
}

TEST (DisplayNames, ReturnNameFallsBackToTheId)
{
    const auto kit = halvek::test::makeIdKit();
    EXPECT_EQ (returnName (&kit, "plate"), "Plate");
    EXPECT_EQ (returnName (&kit, "hall"), "hall");
    EXPECT_EQ (returnName (nullptr, "plate"), "plate");
}

struct NameCase
{
    const char* id;
    const char* expected;
};

// The label callback ignores the type, so "threshold" has a label even in the slot of type
// "mystery". That is what separates a missing kind name from a missing label in the cases below.
InsertCatalogueView namingCatalogue()
{
    InsertCatalogueView view;
    view.parameterLabel = [] (const std::string& type,
                              const std::string& parameter) -> std::optional<std::string>
    {
        if (parameter == "threshold")
            return "Threshold";
        if (parameter == "release" || parameter == "attack")
            return parameter == "release" ? "Release" : "Attack";
        if (parameter == "drive")
            return "Saturator"; // equal to the kind name: left out
        return std::nullopt;
    };
    view.displayName = [] (const std::string& type) -> std::string
    {
        if (type == "bus_comp")
            return "Compressor";
        if (type == "master_eq")
            return "Master EQ";
        if (type == "fet_comp")
            return "FET";
        if (type == "saturator")
            return "Saturator";
        if (type == "room_verb")
            return "Room Verb";
        // An empty name means the kind is unknown, and the joined name then leaves that part out.
        return "";
    };
    return view;
}

TEST (DisplayNames, InsertParameterNameJoinsChannelKindAndLabel)
{
    const auto kit = halvek::test::makeIdKit();
    InsertState comp, eq, fet, sat, verb, mystery;
    comp.type = "bus_comp";
    eq.type = "master_eq";
    fet.type = "fet_comp";
    sat.type = "saturator";
    verb.type = "room_verb";
    mystery.type = "mystery";
    // "bus:ghost" has a chain but no bus in the kit, so its kind is found while its channel name
    // is not.
    const InsertChains chains{{"bus:vazez", {comp, fet, sat, mystery}},
                              {"master", {eq, comp}},
                              {"return:room", {verb}},
                              {"bus:ghost", {comp}}};

    // Bypass and link both lack a catalogue label here, yet only link adds a word: bypass is named
    // by channel and kind alone. The "(7 is fastest)" hint is expected for the attack and release
    // of fet_comp.
    const NameCase cases[]{
        {"insert:bus:vazez.0.threshold", "Vazez Compressor Threshold"},
        {"insert:bus:vazez.0.bypass", "Vazez Compressor"},
        {"insert:master.0.threshold", "Master EQ Threshold"}, // kind name begins with the channel name
        {"insert:master.1.threshold", "Master Compressor Threshold"},
        {"insert:bus:vazez.1.release", "Vazez FET Release (7 is fastest)"},
        {"insert:bus:vazez.1.attack", "Vazez FET Attack (7 is fastest)"},
        {"insert:bus:vazez.2.drive", "Vazez Saturator"},
        {"insert:bus:vazez.3.threshold", "Vazez Threshold"},       // unknown kind: no kind name
        {"insert:bus:vazez.9.threshold", "Vazez"},                 // empty slot: no kind, no label
        {"insert:return:room.0.threshold", "Room Verb Threshold"}, // kind name begins with the return's name
        {"insert:bus:ghost.0.threshold", "Compressor Threshold"},  // no such bus: empty channel name
        {"insert:bus:vazez.0.link", "Vazez Compressor Link"},
    };
    const auto catalogue = namingCatalogue();
    for (const auto& c : cases)
    {
        // The parameter is the text after the last dot, so "insert:bus:vazez.0.threshold" passes
        // "threshold".
        const std::string id = c.id;
        EXPECT_EQ (insertParameterName (&kit, &chains, id, id.substr (id.rfind ('.') + 1), catalogue),
                   c.expected)
            << c.id;
    }
}

TEST (DisplayNames, InsertParameterNameWithoutKitIsTheLabelAlone)
{
    InsertState comp;
    comp.type = "bus_comp";
    const InsertChains chains{{"bus:vazez", {comp}}};
    // The chain does hold a bus_comp and the catalogue can name it, but without a kit the kind is
    // left out along with the channel.
    EXPECT_EQ (insertParameterName (nullptr, &chains, "insert:bus:vazez.0.threshold", "threshold",
                                    namingCatalogue()),
               "Threshold");
    EXPECT_EQ (
        insertParameterName (nullptr, &chains, "insert:bus:vazez.0.bypass", "bypass", namingCatalogue()), "");
}

} // namespace
