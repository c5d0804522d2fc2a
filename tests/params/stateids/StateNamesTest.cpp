// Display names of state ids: every kind, in the order ids are recognised, with and without a kit.
#include "params/stateids/StateNames.h"
#include "tests/params/ids/KitFixture.h"

#include "tests/params/stateids/TestStores.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// A small catalogue that knows one type with one parameter. An unknown type gives an empty name
// and an unknown parameter gives no value, so the tests can tell the two lookups apart.
InsertCatalogueView reverbCatalogue()
{
    InsertCatalogueView catalogue;
    catalogue.displayName = [] (const std::string& type) { return type == "reverb" ? std::string ("Reverb") : std::string(); };
    // The return type is spelled out because the two return statements have different types, and
    // deduction would fail.
    catalogue.parameterLabel = [] (const std::string& type, const std::string& parameter) -> std::optional<std::string>
    {
        if (type == "reverb" && parameter == "size")
            return "Size";
        return std::nullopt;
    };
    return catalogue;
}

TEST (StateNames, EveryKindOfIdIsNamedFromTheKit)
{
    const auto kit = test::makeIdKit();
    // The reverb sits in slot 1, behind another insert, so a name taken from the wrong slot would
    // show.
    const InsertChains chains { { "return:room", { test::makeInsert (1, "channel_eq"), test::makeInsert (2, "reverb") } } };
    const auto catalogue = reverbCatalogue();

    // Missing parts are treated differently. A bus, piece or trigger that the kit lacks gives no
    // name, while an unknown return is shown by its raw id, as in "elsewhere Mute" and "Kick gone
    // Send". Channel ids may contain dots themselves: "a.b" and "kick.in" must not be cut at their
    // first dot.
    const struct
    {
        // Map indices count from 0 and are shown from 1, so index 11 is "Note 12". An index that
        // is not a number or is too large for a 32-bit int gives no name instead of a wrapped one.
        const char* id;
        // Curve ids need two characters after "curve", read as a number: "03" and "3x" both give
        // group 3, "3" is too short and "AB" has no digits. A group without pieces keeps the bare
        // words. An insert slot past the end of the chain leaves just the channel name.
        const char* name;
    } cases[] = {
        { "master.volume", "Master Volume" },
        { "master.output", "" },
        { "master.link:x", "Link" },
        { "bus:kick.volume", "Kick Volume" },
        { "bus:kick.send:room", "Kick Room Send" },
        { "bus:kick.sendPre:room", "Kick Room Send (Pre)" },
        { "bus:kick.send:gone", "Kick gone Send" },
        { "bus:kick.env", "Kick Envelope" },
        { "bus:kick.hold", "Kick Envelope Hold" },
        { "bus:a.b.pan", "Dotted Pan" },
        { "bus:missing.volume", "" },
        { "piece:snare.pitchMode", "Snare PitchMode" },
        { "piece:snare.curveOn", "Snare CurveOn" },
        { "piece:missing.volume", "" },
        { "return:room.volume", "Room Volume" },
        { "return:room.size", "Room Size" },
        { "return:elsewhere.mute", "elsewhere Mute" },
        { "stem:kick.in.volume", "Kick Inside Level" },
        { "stem:kick.in.invert", "Kick Inside Level" },
        { "stem:kick.in.delay", "Kick Inside Level" },
        { "stem:kick.volume", "" },
        { "stem:kick.under.volume", "" },
        { "trigger:snare.velocity", "Snare hit Velocity" },
        { "trigger:snare.trim", "Snare hit Trim" },
        { "trigger:missing.trim", "" },
        { "map:snare.0", "Snare hit Note 1" },
        { "map:rim.11", "Rim Note 12" },
        { "map:snare.x", "" },
        { "map:snare.99999999999", "" },
        { "setting:curve03", "Tom 1, Tom 2 Velocity Curve" },
        { "setting:curve03On", "Tom 1, Tom 2 Velocity Curve" },
        { "setting:curve3x", "Tom 1, Tom 2 Velocity Curve" },
        { "setting:curve01", "Kick Velocity Curve" },
        { "setting:curve09", "Velocity Curve" },
        { "setting:curve3", "" },
        { "setting:curveAB", "" },
        { "insert:return:room.1.size", "Room Reverb Size" },
        { "insert:return:room.1.bypass", "Room Reverb" },
        { "insert:return:room.5.size", "Room" },
        { "", "" },
        { "nothing", "" },
        { "drum:kick.volume", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stateDisplayName (&kit, &chains, catalogue, c.id), c.name) << c.id;
}

TEST (StateNames, WithoutAKitOnlyTheMasterVolumeAndLinkHaveNames)
{
    // The master output is nameless with a kit too. The other ids here need a kit or a chain to
    // find their names.
    for (const auto* id : { "bus:kick.volume", "setting:curve03", "map:snare.0", "master.output", "insert:master.0.gain" })
        EXPECT_EQ (stateDisplayName (nullptr, nullptr, {}, id), "") << id;

    EXPECT_EQ (stateDisplayName (nullptr, nullptr, {}, "master.volume"), "Master Volume");
    // What follows the link prefix may contain a colon and does not affect the name.
    EXPECT_EQ (stateDisplayName (nullptr, nullptr, {}, "master.link:bus:kick"), "Link");
}
} // namespace
} // namespace halvek::drums
