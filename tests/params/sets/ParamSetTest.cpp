// Parameter sets: entries with kinds, traits and factory defaults, lookup by id, and groups.
#include "params/factories/ParameterFactories.h"
#include "params/sets/ParamSet.h"
#include "tests/params/support/BareProcessor.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// The range is 0 to 1, so the plain and the normalised default are the same number. These
// parameters declare no traits of their own, which is what lets a test expect the unlisted ones.
std::unique_ptr<juce::AudioParameterFloat> plainFloat (const juce::String& id, float defaultValue = 0.25f)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, defaultValue);
}

// Reads the flat list of the processor, so a parameter shows up here once it has been handed over.
// entryIds reads the record kept by the set, and the two orders can differ.
juce::StringArray processorIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    return ids;
}

juce::StringArray entryIds (const ParamSet& set)
{
    juce::StringArray ids;
    for (const auto& entry : set.entries())
        ids.add (entry.ranged->getParameterID());
    return ids;
}

// Adding a second parameter with a taken id is accepted, and the lookup keeps returning the
// earlier one. The comparison is case sensitive, and an unknown id gives null.
TEST (ParamSet, FindMatchesCaseAndReturnsTheFirstEntry)
{
    test::BareProcessor processor;
    ParamSet set (processor);
    auto* first = set.add (plainFloat ("gain"));
    set.add (plainFloat ("gain"));
    EXPECT_EQ (set.find ("gain"), first);
    EXPECT_EQ (set.find ("Gain"), nullptr);
    EXPECT_EQ (set.find ("other"), nullptr);
}

TEST (ParamSet, RecordsKindTraitsAndFactoryDefaultOfEachParameter)
{
    test::BareProcessor processor;
    ParamSet set (processor);
    // The leading 1 makes these traits differ from the declared ones below, whose leading 2 is
    // what isTransient answers true for.
    const Traits global { 1, false, false, false, false, false, 0 };

    set.add (plainFloat ("plain", 0.25f));
    set.add (params::toggle ("toggle", "Toggle", false, "Off", "On", true), global);
    // The default is index 2 of three choices, so the normalised default expected below is 2 / 2 =
    // 1.
    set.add (params::choice ("choice", "Choice", { "a", "b", "c" }, 0, 2));
    auto declared = params::makeFloat ("declared", "Declared", { 0.0f, 10.0f }, 5.0f, {}, 0);
    // Traits declared on the parameter must be set before it is moved into the set. The default of
    // 5 in a range of 0 to 10 is recorded as 0.5.
    declared->declared = Traits { 2, false, false, false, false, false, 0 };
    set.add (std::move (declared));

    const auto& e = set.entries();
    ASSERT_EQ (e.size(), 4u);
    EXPECT_EQ (e[0].kind, ParamSet::Kind::Float);
    // With no traits passed to add and none declared on the parameter, the entry gets the unlisted
    // ones.
    EXPECT_EQ (e[0].traits, Traits::unlisted());
    EXPECT_FLOAT_EQ (e[0].factoryDefault, 0.25f);

    EXPECT_EQ (e[1].kind, ParamSet::Kind::Bool);
    EXPECT_EQ (e[1].traits, global);
    EXPECT_FLOAT_EQ (e[1].factoryDefault, 1.0f);

    EXPECT_EQ (e[2].kind, ParamSet::Kind::Choice);
    EXPECT_EQ (e[2].traits, Traits::unlisted());
    EXPECT_FLOAT_EQ (e[2].factoryDefault, 1.0f);

    EXPECT_EQ (e[3].kind, ParamSet::Kind::Float);
    EXPECT_TRUE (e[3].traits.isTransient());
    EXPECT_FLOAT_EQ (e[3].factoryDefault, 0.5f);

    // An entry holds the same parameter under two pointer types, and both must refer to one
    // object.
    for (const auto& entry : e)
        EXPECT_EQ (entry.parameter, static_cast<juce::AudioProcessorParameter*> (entry.ranged));
}

TEST (ParamSet, GivenTraitsWinOverDeclaredOnes)
{
    test::BareProcessor processor;
    ParamSet set (processor);
    auto p = params::toggle ("t", "T", false, "Off", "On");
    p->declared = Traits { 2, false, false, false, false, false, 0 };
    // The declared traits have all flags false, so an undoable entry can only have got its traits
    // from this argument.
    set.add (std::move (p), Traits { 1, true, false, true, false, false, 0 });
    EXPECT_FALSE (set.entries()[0].traits.isTransient());
    EXPECT_TRUE (set.entries()[0].traits.undoable);
}

TEST (ParamSet, EntriesKeepTheOrderOfAddingAcrossGroups)
{
    test::BareProcessor processor;
    ParamSet set (processor, "KNOBS");
    set.add (plainFloat ("a"));
    {
        // The group is handed to its parent when this object goes out of scope, so the braces
        // decide the order. The inner group closes first and joins g, "d" goes straight to the
        // processor while g is still open, and g follows with b and c. Hence a, d, b, c there,
        // against a, b, c, d in the set.
        auto group = set.group ("g", "G");
        group.add (plainFloat ("b"));
        {
            auto inner = group.group ("h", "H");
            inner.add (plainFloat ("c"));
        }
        set.add (plainFloat ("d"));
    }
    EXPECT_EQ (entryIds (set), juce::StringArray ({ "a", "b", "c", "d" }));
    // The processor takes a group's parameters when the group ends.
    EXPECT_EQ (processorIds (processor), juce::StringArray ({ "a", "d", "b", "c" }));
    EXPECT_EQ (set.treeType(), juce::Identifier ("KNOBS"));

    // The recursive search lists a parent before its child, so g comes first although h was closed
    // first.
    const auto groups = processor.getParameterTree().getSubgroups (true);
    ASSERT_EQ (groups.size(), 2);
    EXPECT_EQ (groups[0]->getID(), "g");
    EXPECT_EQ (groups[1]->getID(), "h");
    EXPECT_EQ (groups[0]->getSeparator(), "|");
}

TEST (ParamSet, AGroupEndedEmptyIsStillAddedAndAMovedOneOnlyOnce)
{
    test::BareProcessor processor;
    ParamSet set (processor);
    {
        // The object needs a name to live until the closing brace, where the group is added even
        // though it has no parameters.
        auto empty = set.group ("empty", "Empty");
    }
    {
        auto original = set.group ("moved", "Moved");
        // Both objects are destroyed at the closing brace. The moved-from one must then add
        // nothing, or the count below would be three instead of two.
        auto taken = std::move (original);
        taken.add (plainFloat ("x"));
    }
    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 2);
    EXPECT_EQ (groups[0]->getID(), "empty");
    EXPECT_EQ (groups[0]->getParameters (true).size(), 0);
    EXPECT_EQ (groups[1]->getParameters (true).size(), 1);
}
} // namespace
} // namespace halvek
