// Whether a mixer address names a channel (and a send's return) of the loaded kit.
#include "params/ids/KitChannels.h"

#include "tests/params/ids/KitFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::drums;
using namespace halvek::drums::mixer;

// Checks whether a parsed mixer address points at something the kit holds. Ids go through
// parseParameterId first and the resulting address is then looked up, so a well-formed id can
// still be turned down. A send needs both its channel and its return to exist.
TEST (KitChannels, ChannelsAndReturnsMustExistInTheKit)
{
    const auto kit = halvek::test::makeIdKit();
    struct Case
    {
        const char* id;
        bool expected;
    };
    // The master needs no entry in the kit, and a link's target is not looked up.
    const Case cases[]{
        {"master.volume", true},      {"master.output", true},       {"master.link:anything", true},
        {"bus:kick.volume", true},    {"bus:a.b.pan", true},         {"bus:snare.volume", false},
        {"bus:kick.send:room", true}, {"bus:kick.send:hall", false}, {"bus:kick.sendPre:plate", true},
        {"piece:snare.pitch", true},  {"piece:tom 3.volume", false}, {"piece:snare.send:room", true},
        {"return:room.volume", true}, {"return:hall.mute", false},
    };
    for (const auto& c : cases)
    {
        const auto address = parseParameterId (c.id);
        // Stops on an id that does not parse, which would otherwise be dereferenced below.
        ASSERT_TRUE (address) << c.id;
        EXPECT_EQ (kitHasChannel (&kit, *address), c.expected) << c.id;
    }
}

TEST (KitChannels, OnlyTheMasterLinkPassesWithoutAKit)
{
    for (const char* id : {"master.volume", "bus:kick.volume", "return:room.volume"})
        EXPECT_FALSE (kitHasChannel (nullptr, *parseParameterId (id))) << id;
    EXPECT_TRUE (kitHasChannel (nullptr, *parseParameterId ("master.link:x")));
}

TEST (KitChannels, UnknownScopeHasNoChannel)
{
    const auto kit = halvek::test::makeIdKit();
    // The address is built by hand to get a scope outside the grammar. "kick" is both a bus and a
    // piece in the kit, so the refusal comes from the scope.
    EXPECT_FALSE (kitHasChannel (&kit, ParameterAddress{7, "kick", What::volume, ""}));
}

} // namespace
