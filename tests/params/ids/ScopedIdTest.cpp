// The split of scoped ids at the first ":" and the last ".".
#include "params/ids/ScopedId.h"

#include <gtest/gtest.h>

namespace
{
using halvek::drums::splitScopedId;

// Whatever lies between the two separators stays in the name, further separators included:
// "a:b:c.d.e" gives "a", "b:c.d" and "e". Empty parts are accepted, as ":." shows.
TEST (ScopedId, SplitsAtFirstColonAndLastDot)
{
    struct Case
    {
        const char* id;
        const char *scope, *name, *word;
    };
    const Case cases[]{
        {"bus:kick.volume", "bus", "kick", "volume"},
        {"stem:kick.in.delay", "stem", "kick.in", "delay"},
        {"a:b:c.d.e", "a", "b:c.d", "e"},
        {":.", "", "", ""},
        {"map:snare.0", "map", "snare", "0"},
    };
    for (const auto& c : cases)
    {
        const auto parts = splitScopedId (c.id);
        // Stops the test here on failure, because the next lines dereference the result.
        ASSERT_TRUE (parts) << c.id;
        EXPECT_EQ (parts->scope, c.scope);
        EXPECT_EQ (parts->name, c.name);
        EXPECT_EQ (parts->word, c.word);
    }
}

// In "a.b:c" both separators exist, but the dot comes before the colon, so there is no name
// between them.
TEST (ScopedId, NeedsAColonBeforeTheLastDot)
{
    for (const char* id : {"", "bus", "bus:kick", "bus.kick", "bus.kick:volume", "a.b:c"})
        EXPECT_FALSE (splitScopedId (id)) << id;
}

} // namespace
