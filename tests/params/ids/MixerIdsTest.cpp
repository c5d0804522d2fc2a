// The mixer identifier grammar: every accepted form, the rejected and legacy texts, and printing
// back.
#include "params/ids/MixerIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace halvek::drums::mixer;

// Checks the grammar of mixer ids in both directions, between text and an address of scope,
// channel, kind and target. One table of accepted ids drives parsing and printing, so each entry
// must be the exact text the printer produces. Further tests cover text the parser refuses and
// addresses the printer refuses, which give nullopt and empty text. A loop over scopes and kinds
// then ties both functions to isAllowedInScope, so the three have to change together.
struct Accepted
{
    std::string id;
    ParameterAddress address;
};

const std::vector<Accepted>& acceptedIds()
{
    // A link target is all the text after "link:", so it may hold dots and even a whole id such as
    // "bus:kick.volume". A send's target may hold ":" but no ".", because outside the master the
    // last dot separates the channel from the kind.
    static const std::vector<Accepted> cases{
        {"master.volume", {scopeMaster, "", What::volume, ""}},
        {"master.output", {scopeMaster, "", What::output, ""}},
        {"master.link:x", {scopeMaster, "", What::link, "x"}},
        {"master.link:a.b", {scopeMaster, "", What::link, "a.b"}},
        {"master.link:bus:kick.volume", {scopeMaster, "", What::link, "bus:kick.volume"}},

        {"bus:kick.volume", {scopeBus, "kick", What::volume, ""}},
        {"bus:kick.pan", {scopeBus, "kick", What::pan, ""}},
        {"bus:kick.width", {scopeBus, "kick", What::width, ""}},
        {"bus:kick.mute", {scopeBus, "kick", What::mute, ""}},
        {"bus:kick.solo", {scopeBus, "kick", What::solo, ""}},
        {"bus:kick.output", {scopeBus, "kick", What::output, ""}},
        {"bus:kick.env", {scopeBus, "kick", What::env, ""}},
        {"bus:kick.attack", {scopeBus, "kick", What::attack, ""}},
        {"bus:kick.hold", {scopeBus, "kick", What::hold, ""}},
        {"bus:kick.decay", {scopeBus, "kick", What::decay, ""}},
        {"bus:kick.send:rev", {scopeBus, "kick", What::send, "rev"}},
        {"bus:kick.sendPre:rev", {scopeBus, "kick", What::sendPre, "rev"}},
        {"bus:kick.send:return:x", {scopeBus, "kick", What::send, "return:x"}},

        {"piece:snare.volume", {scopePiece, "snare", What::volume, ""}},
        {"piece:snare.mute", {scopePiece, "snare", What::mute, ""}},
        {"piece:snare.send:rev", {scopePiece, "snare", What::send, "rev"}},
        {"piece:snare.pitch", {scopePiece, "snare", What::pitch, ""}},
        {"piece:snare.phase", {scopePiece, "snare", What::phase, ""}},
        {"piece:snare.pitchMode", {scopePiece, "snare", What::pitchMode, ""}},
        {"piece:snare.pitchSplitHz", {scopePiece, "snare", What::pitchSplitHz, ""}},
        {"piece:snare.pitchAttackLow", {scopePiece, "snare", What::pitchAttackLow, ""}},
        {"piece:snare.pitchAttackHigh", {scopePiece, "snare", What::pitchAttackHigh, ""}},
        {"piece:snare.pitchTailHigh", {scopePiece, "snare", What::pitchTailHigh, ""}},
        {"piece:snare.pitchLength", {scopePiece, "snare", What::pitchLength, ""}},
        {"piece:snare.pitchHoldMs", {scopePiece, "snare", What::pitchHoldMs, ""}},
        {"piece:snare.pitchRampMs", {scopePiece, "snare", What::pitchRampMs, ""}},
        {"piece:snare.pitchF0Hz", {scopePiece, "snare", What::pitchF0Hz, ""}},
        {"piece:snare.pitchSplices", {scopePiece, "snare", What::pitchSplices, ""}},

        {"return:rev.volume", {scopeReturn, "rev", What::volume, ""}},
        {"return:rev.mute", {scopeReturn, "rev", What::mute, ""}},
        {"return:rev.output", {scopeReturn, "rev", What::output, ""}},
        {"return:reverb_short.volume", {scopeReturn, "reverb_short", What::volume, ""}},

        // Channel ids are free text: the split takes the first ":" and the last ".".
        {"bus:a.b.volume", {scopeBus, "a.b", What::volume, ""}},
        {"bus:a:b.volume", {scopeBus, "a:b", What::volume, ""}},
        {"piece:kit.tom 1.send:room", {scopePiece, "kit.tom 1", What::send, "room"}},
        {"bus:.x.volume", {scopeBus, ".x", What::volume, ""}},
        {"bus:Käse.volume", {scopeBus, "Käse", What::volume, ""}},
    };
    return cases;
}

TEST (MixerIds, EveryFormParsesToItsAddress)
{
    for (const auto& c : acceptedIds())
    {
        const auto parsed = parseParameterId (c.id);
        // Stops the test before an empty result is dereferenced on the next line.
        ASSERT_TRUE (parsed.has_value()) << c.id;
        EXPECT_EQ (*parsed, c.address) << c.id;
    }
}

TEST (MixerIds, EveryParsedAddressPrintsBackToItsIdentifier)
{
    for (const auto& c : acceptedIds())
        EXPECT_EQ (formatParameterId (c.address), c.id) << c.id;
}

TEST (MixerIds, TextsOutsideTheGrammarAreRejected)
{
    // Matching is exact: case, spaces and a trailing newline all count. Many entries are well
    // formed but pair a kind with a scope that does not take it, such as "piece:snare.pan".
    // "bus:kick.send:rev.a" fails through the split, since the last dot leaves "a" as the kind.
    const char* rejected[]{
        "",
        "master",
        "master.pan",
        "Master.volume",
        "master.volume ",
        " master.volume",
        "master.link:",
        "master.link",
        "master:x.volume",
        "bus:.volume",
        "bus:kick",
        "bus.kick:volume",
        "drum:kick.volume",
        "Bus:kick.volume",
        "bus:kick.Volume",
        "bus:kick.",
        ":kick.volume",
        "bus:kick.sen",
        "bus:kick.send",
        "bus:kick.send:",
        "bus:kick.sendPre:",
        "bus:kick.sendpre:rev",
        "bus:kick.send:rev.a",
        "piece:snare.pan",
        "piece:snare.solo",
        "piece:snare.output",
        "piece:snare.env",
        "piece:snare.sendPre:rev",
        "return:rev.send:x",
        "return:rev.pan",
        "return:rev.pitch",
        "bus:kick.pitch",
        "bus:kick.phase",
        "bus:kick.pitchMode",
        "bus:kick.link",
        "return:rev.size",
        "bus:kick.volume\n",
    };

    for (const std::string id : rejected)
        EXPECT_EQ (parseParameterId (id), std::nullopt) << '"' << id << '"';
}

TEST (MixerIds, EmbeddedNulIsPartOfTheTextNotItsEnd)
{
    // The length is given because a plain C string would end at the NUL and leave the valid
    // "bus:kick.volume". That text has 15 characters, and the NUL and "x" make 17.
    EXPECT_EQ (parseParameterId (std::string_view ("bus:kick.volume\0x", 17)), std::nullopt);
    // Inside a channel id the NUL is kept like any other character, so the channel is four
    // characters long.
    EXPECT_EQ (parseParameterId (std::string_view ("bus:k\0ck.volume", 15))->channel,
               std::string ("k\0ck", 4));
}

TEST (MixerIds, LegacyFlatIdentifiersAreNotMixerIdentifiers)
{
    // Sessions of older versions stored flat ids such as "bus3Vol"; they are converted by the
    // mixer's migration, never read as identifiers.
    for (const char* id : {"master", "masterVol", "bus1Vol", "bus3Pan", "bus12Mute", "piece2Vol",
                           "piece0Pitch", "return1Vol", "return2Mute", "bus1.Vol", "bus:1.Vol"})
        EXPECT_EQ (parseParameterId (id), std::nullopt) << id;
}

TEST (MixerIds, EveryKindAndScopeRoundTripsExactlyWhenTheScopeAllowsIt)
{
    // Relies on the scopes being consecutive numbers from scopeMaster to scopeReturn, and on the
    // kinds running from 0 to whatCount - 1.
    for (int scope = scopeMaster; scope <= scopeReturn; ++scope)
    {
        for (int n = 0; n < whatCount; ++n)
        {
            const auto what = static_cast<What> (n);
            // These kinds cannot be printed without a target, and the others cannot be printed
            // with one. A new kind that takes a target has to be added here, or its text would be
            // empty where the scope allows it.
            const bool takesTarget = what == What::send || what == What::sendPre || what == What::link;
            // The master must have an empty channel. For the other scopes, the dot in "ch.1" makes
            // each round trip depend on splitting at the last dot.
            const ParameterAddress address{scope, scope == scopeMaster ? "" : "ch.1", what,
                                           takesTarget ? "room" : ""};

            const auto text = formatParameterId (address);
            // Checks both directions: an allowed pair must print, and a pair that is not allowed
            // must give empty text.
            EXPECT_EQ (!text.empty(), isAllowedInScope (what, scope)) << scope << " " << n;
            if (!text.empty())
            {
                EXPECT_EQ (parseParameterId (text), address) << text;
            }
        }
    }
}

TEST (MixerIds, AddressesWithoutAnIdentifierPrintAsEmptyText)
{
    // The printer applies the parser's rules instead of writing text that could not be read back.
    // Printed as it stands, the send to "rev.a" would become "bus:kick.send:rev.a", which the
    // parser refuses. Kinds and scopes can also arrive as numbers outside their range, such as 25
    // or -1, and these give empty text too.
    const ParameterAddress unprintable[]{
        {scopePiece, "snare", What::pan, ""},    // kind not allowed in the scope
        {scopeBus, "", What::volume, ""},        // empty channel
        {scopeBus, "kick", What::send, ""},      // send without return
        {scopeBus, "kick", What::send, "rev.a"}, // a send's return cannot hold a "."
        {scopeBus, "kick", What::volume, "rev"}, // a target on a kind that takes none
        {scopeMaster, "", What::link, ""},       // bare link
        {scopeMaster, "x", What::volume, ""},    // master has no channel
        {scopeMaster, "", What::pan, ""},
        {4, "kick", What::volume, ""}, // no such scope
        {-1, "kick", What::volume, ""},
        {scopeBus, "kick", static_cast<What> (25), ""},
        {scopeBus, "kick", static_cast<What> (-1), ""},
    };

    for (const auto& address : unprintable)
        EXPECT_EQ (formatParameterId (address), "")
            << address.scope << " " << static_cast<int> (address.what);
}

TEST (MixerIds, NamesOfKinds)
{
    EXPECT_EQ (whatName (What::volume), "volume");
    EXPECT_EQ (whatName (What::pitchSplices), "pitchSplices");
    // Send, sendPre and link are written with ":" and a target, so they have no plain word of
    // their own. An out-of-range kind gives the same empty name, so a caller cannot tell the two
    // apart by the name alone.
    EXPECT_EQ (whatName (What::send), "");
    EXPECT_EQ (whatName (What::sendPre), "");
    EXPECT_EQ (whatName (What::link), "");
    EXPECT_EQ (whatName (static_cast<What> (99)), "");
}

} // namespace
