// Fixed descriptions of link, bypass and the stepped release.
#include "params/ids/FixedInsertParameters.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::drums;

// Checks the insert parameters that are described by fixed rules, with no catalogue passed in.
// Link and bypass are described for whatever type is asked, while release_steps exists for
// bus_comp alone.
TEST (FixedInsertParameters, LinkAndBypassOfAnyKindListOffOnAndOnOff)
{
    for (const char* type : {"bus_comp", "reverb", "anything"})
    {
        const auto link = fixedInsertParameter (type, "link");
        ASSERT_TRUE (link);
        EXPECT_EQ (link->label, "Link");
        EXPECT_EQ (link->choices, (std::vector<std::string>{"Off", "On"}));

        const auto bypass = fixedInsertParameter (type, "bypass");
        ASSERT_TRUE (bypass);
        EXPECT_EQ (bypass->label, "Bypass");
        // The order is the reverse of link's: value 0, the default, shows "On" because an insert
        // that is not bypassed is running.
        EXPECT_EQ (bypass->choices, (std::vector<std::string>{"On", "Off"}));
        EXPECT_EQ (bypass->minimum, 0.0f);
        EXPECT_EQ (bypass->maximum, 1.0f);
        EXPECT_EQ (bypass->defaultValue, 0.0f);
        EXPECT_EQ (bypass->unit, "");
    }
}

TEST (FixedInsertParameters, SteppedReleaseBelongsToTheBusCompressorOnly)
{
    const auto steps = fixedInsertParameter ("bus_comp", "release_steps");
    ASSERT_TRUE (steps);
    EXPECT_EQ (steps->label, "Release");
    // Six choices take the values 0 to 5, so the maximum selects "Auto".
    EXPECT_EQ (steps->maximum, 5.0f);
    EXPECT_EQ (steps->unit, "s");
    EXPECT_EQ (steps->choices, (std::vector<std::string>{"0.1", "0.2", "0.4", "0.8", "1.6", "Auto"}));

    EXPECT_FALSE (fixedInsertParameter ("fet_comp", "release_steps"));
    EXPECT_FALSE (fixedInsertParameter ("bus_comp", "release"));
    // Names are matched with their case, so "Bypass" is not "bypass".
    EXPECT_FALSE (fixedInsertParameter ("bus_comp", "Bypass"));
}

} // namespace
