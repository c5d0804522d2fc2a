// Group and child objects of the mix JSON: found when present, created when missing.
#include "params/ids/MixJsonObjects.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::drums::mixer;

// Checks the find-or-create helpers used to build the mix JSON. Top-level groups live in a map and
// their children are properties of the parent object, and both helpers hand back a raw pointer to
// an object that the map or parent keeps alive.
TEST (MixJsonObjects, GroupIsCreatedOnceAndFoundAfterwards)
{
    std::map<std::string, juce::DynamicObject::Ptr> groups;
    auto* buses = groupObject (groups, "buses");
    ASSERT_NE (buses, nullptr);
    EXPECT_EQ (groupObject (groups, "buses"), buses);
    EXPECT_EQ (groups.size(), 1u);

    // A null entry counts as missing: a new object is made and stored under the same key.
    groups["pieces"] = nullptr;
    auto* pieces = groupObject (groups, "pieces");
    ASSERT_NE (pieces, nullptr);
    EXPECT_EQ (groups["pieces"].get(), pieces);
}

TEST (MixJsonObjects, ChildReplacesANonObjectValueAndKeepsAnObject)
{
    juce::DynamicObject::Ptr parent (new juce::DynamicObject());
    auto* kick = childObject (parent.get(), "kick");
    ASSERT_NE (kick, nullptr);
    kick->setProperty ("volume", -3.0);

    EXPECT_EQ (childObject (parent.get(), "kick"), kick);
    EXPECT_EQ (double (parent->getProperty ("kick").getProperty ("volume", 0.0)), -3.0);

    // A number cannot hold properties, so it is replaced by an empty object and its value is lost.
    parent->setProperty ("snare", 4);
    auto* snare = childObject (parent.get(), "snare");
    ASSERT_NE (snare, nullptr);
    EXPECT_EQ (parent->getProperty ("snare").getDynamicObject(), snare);

    auto* sends = childObject (kick, "sends");
    childObject (sends, "room")->setProperty ("level", -12.0);
    // The text also fixes the order of keys, which is the order in which they were added.
    EXPECT_EQ (juce::JSON::toString (juce::var (parent.get()), true),
               R"({"kick": {"volume": -3.0, "sends": {"room": {"level": -12.0}}}, "snare": {}})");
}

TEST (MixJsonObjects, NullParentGivesNull)
{
    EXPECT_EQ (childObject (nullptr, "kick"), nullptr);
}

} // namespace
