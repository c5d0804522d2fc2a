// The drum instrument's parameter list: host list, internal list, their texts, factory defaults
// and traits once attached; the internal parameter store; the curve identifiers.
#include "core/state/State.h"
#include "params/list/CurveIds.h"
#include "params/list/DrumParameters.h"
#include "params/list/ParameterStore.h"
#include "tests/params/support/BareProcessor.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Views a parameter as its JUCE base class, where getValue, setValue and getDefaultValue are
// public. JUCE's own parameter classes override them privately, so calls through the derived type
// would not compile.
juce::AudioProcessorParameter& base (juce::AudioProcessorParameter& p) { return p; }

// Builds both lists anew for each test. The order of the members matters: the sets refer to the
// processors and createParameters fills the sets, so each has to exist before the next. The
// pointers in made are borrowed from the parameters registered with the processors.
class DrumParametersTest : public ::testing::Test
{
protected:
    test::BareProcessor processor;
    ParameterStore store;
    ParamSet hostSet { processor }, internalSet { store };
    DrumParameters made = createParameters (hostSet, internalSet);
};

// Precondition: the index is valid and the parameter is a ranged one, since the result of the cast
// is used unchecked.
juce::String idAt (juce::AudioProcessor& p, int index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index])->getParameterID();
}

// The index is part of what is tested, because hosts can address parameters by position: master is
// 0, bypass 1 and the slots are 2 to 33.
TEST_F (DrumParametersTest, TheHostSeesMasterBypassAndThirtyTwoAutomationSlotsInOrder)
{
    ASSERT_EQ (processor.getParameters().size(), 34);
    EXPECT_EQ (idAt (processor, 0), "master");
    EXPECT_EQ (idAt (processor, 1), "bypass");
    for (int slot = 0; slot < 32; ++slot)
    {
        // Slots count from 0 but ids from 1 with two digits, so slot 0 is "auto01" at index 2 and
        // slot 31 is "auto32" at index 33.
        EXPECT_EQ (idAt (processor, 2 + slot), "auto" + juce::String (slot + 1).paddedLeft ('0', 2));
        EXPECT_EQ (made.automation[(size_t) slot]->getParameterIndex(), 2 + slot);
    }
    EXPECT_EQ (made.master->getName (64), "Master");
    EXPECT_EQ (made.bypass->getName (64), "Bypass");
    EXPECT_EQ (made.automation[31]->getName (64), "Automation 32");

    const auto& tree = processor.getParameterTree();
    // Passing false leaves out the contents of subgroups, so the two found here are master and
    // bypass, which sit outside the automation group.
    EXPECT_EQ (tree.getParameters (false).size(), 2);
    const auto groups = tree.getSubgroups (false);
    ASSERT_EQ (groups.size(), 1);
    EXPECT_EQ (groups[0]->getID(), "automation");
    EXPECT_EQ (groups[0]->getName(), "Automation");
    EXPECT_EQ (groups[0]->getParameters (false).size(), 32);
}

TEST_F (DrumParametersTest, MasterReportsUnityAsDefaultAndFactoryDefault)
{
    // The master starts at 0 although its default is 0.8333, so the current value and the default
    // have to be read separately.
    EXPECT_FLOAT_EQ (base (*made.master).getValue(), 0.0f);
    EXPECT_NEAR (base (*made.master).getDefaultValue(), 0.8333333f, 1e-6f);
    EXPECT_NEAR (hostSet.entries()[0].factoryDefault, 0.8333333f, 1e-6f);
    EXPECT_EQ (made.master->getKind(), HostParameter::Kind::Master);
    EXPECT_EQ (hostSet.entries()[0].kind, ParamSet::Kind::Float);
}

// 0.337 lies between whole percents, so it would come back changed if the slot snapped to the
// steps that its text shows.
TEST_F (DrumParametersTest, AutomationSlotsAreUnsnappedZeroToOne)
{
    auto* slot = made.automation[0];
    EXPECT_FLOAT_EQ (slot->range.interval, 0.0f);
    base (*slot).setValue (0.337f);
    EXPECT_FLOAT_EQ (slot->get(), 0.337f);
    EXPECT_EQ (slot->getText (0.25f, 64), "25 %");
}

TEST_F (DrumParametersTest, TheInternalListHasItsIdsNamesGroupsTextsAndFactoryDefaults)
{
    // Factory values are normalised: item 1 of three choices is 0.5, a curve of 0 in -50 to 50 is
    // 0.5, and 160 ms in 50 to 250 is 110/200 = 0.55. A null defaultText skips the text check, and
    // an empty group means top level.
    struct Row { const char* id; const char* name; const char* group; ParamSet::Kind kind; const char* defaultText; float factory; };
    const Row rows[] = {
        { "output", "Output", "", ParamSet::Kind::Float, "0.0 dB", 60.0f / 72.0f },
        { "alternate", "Alternate Hands", "performance", ParamSet::Kind::Bool, "On", 1.0f },
        { "doubleKick", "Double Kick", "performance", ParamSet::Kind::Bool, "On", 1.0f },
        { "fades", "Classic Fades", "performance", ParamSet::Kind::Bool, "On", 1.0f },
        { "rules", "Rules", "performance", ParamSet::Kind::Choice, "Natural", 0.5f },
        { "humanize", "Humanize", "performance", ParamSet::Kind::Bool, "On", 1.0f },
        { "groovePlay", "Groove Play", "performance", ParamSet::Kind::Bool, nullptr, 0.0f },
        { "grooveSpeed", "Groove Speed", "performance", ParamSet::Kind::Choice, "x1", 0.5f },
        { "grooveOrigBpm", "Groove Original BPM", "performance", ParamSet::Kind::Bool, nullptr, 1.0f },
        { "curve20", "Hi-Hat Pedal Curve", "curves", ParamSet::Kind::Float, "0", 0.5f },
        { "curve20On", "Hi-Hat Pedal Curve On", "curves", ParamSet::Kind::Bool, "Off", 0.0f },
        { "curveGlobal", "Global Curve", "curves", ParamSet::Kind::Float, "0", 0.5f },
        { "aftertouch", "Aftertouch Chokes", "curves", ParamSet::Kind::Bool, "Off", 0.0f },
        { "doubleKickSpeed", "Double Kick Speed", "curves", ParamSet::Kind::Float, "160 ms", 0.55f },
    };
    const auto& entries = internalSet.entries();
    // Must stop the test on a mismatch, because the loop indexes rows by the position of the
    // entry.
    ASSERT_EQ (entries.size(), std::size (rows));
    const auto& tree = store.getParameterTree();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& entry = entries[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (entry.ranged->getParameterID(), row.id);
        EXPECT_EQ (entry.ranged->getName (64), row.name);
        EXPECT_EQ (entry.ranged->getVersionHint(), 1);
        EXPECT_EQ (entry.kind, row.kind);
        EXPECT_NEAR (entry.factoryDefault, row.factory, 1e-6f);
        if (row.defaultText != nullptr)
        {
            EXPECT_EQ (entry.ranged->getText (entry.ranged->getDefaultValue(), 64), row.defaultText);
        }
        // The path runs from the outermost group inwards, so its last element is the group that
        // directly holds the parameter. It is empty for a parameter at top level.
        const auto path = tree.getGroupsForParameter (entry.ranged);
        EXPECT_EQ (path.isEmpty() ? juce::String() : path.getLast()->getID(), row.group);
    }

    const auto groups = tree.getSubgroups (false);
    ASSERT_EQ (groups.size(), 2);
    EXPECT_EQ (groups[0]->getName(), "Performance");
    EXPECT_EQ (groups[1]->getName(), "Velocity Curves");
}

TEST_F (DrumParametersTest, RangesOfTheInternalParameters)
{
    EXPECT_FLOAT_EQ (made.output->range.start, -60.0f);
    EXPECT_FLOAT_EQ (made.output->range.end, 12.0f);
    EXPECT_FLOAT_EQ (made.output->range.interval, 0.1f);
    for (auto* curve : { made.pedalCurve, made.globalCurve })
    {
        EXPECT_FLOAT_EQ (curve->range.start, -50.0f);
        EXPECT_FLOAT_EQ (curve->range.end, 50.0f);
        EXPECT_FLOAT_EQ (curve->range.interval, 1.0f);
    }
    EXPECT_FLOAT_EQ (made.doubleKickSpeed->range.start, 50.0f);
    EXPECT_FLOAT_EQ (made.doubleKickSpeed->range.end, 250.0f);
    EXPECT_EQ (made.rules->choices, juce::StringArray ({ "Classic", "Natural", "Monophonic" }));
    EXPECT_EQ (made.grooveSpeed->choices, juce::StringArray ({ "x1/2", "x1", "x2" }));
    // The groove switches are withheld from automation; alternate, a switch from the same group,
    // shows that this doesn't apply to the whole group.
    EXPECT_FALSE (made.groovePlay->isAutomatable());
    EXPECT_FALSE (made.grooveOrigBpm->isAutomatable());
    EXPECT_TRUE (made.alternate->isAutomatable());
    EXPECT_FALSE (made.groovePlay->get());
    EXPECT_TRUE (made.grooveOrigBpm->get());
}

// Traits are compared as whole values, so a change to one flag fails even if the flags named in
// the title stay right. Both sets must be attached first, as the state learns the traits from
// them.
TEST_F (DrumParametersTest, AfterBothAttachesTheTraitsAreTransientGlobalOrPerSlotUndoable)
{
    State state ("TEST", 6, 2, 0);
    state.attach (hostSet);
    state.attach (internalSet);

    const Traits transient { 2, false, false, false, false, false, 0 };
    const Traits global { 1, false, false, false, false, false, 0 };
    const Traits perSlotUndoable { 1, true, false, true, false, false, 0 };
    EXPECT_EQ (state.traitsOf ("master"), transient);
    for (auto* slot : made.automation)
        EXPECT_EQ (state.traitsOf (slot->getParameterID()), transient);
    EXPECT_EQ (state.traitsOf ("bypass"), global);
    EXPECT_EQ (state.traitsOf ("groovePlay"), global);
    for (const auto& entry : internalSet.entries())
    {
        const auto id = entry.ranged->getParameterID();
        // groovePlay is the one internal parameter left out here; it was checked above as global,
        // so it has neither a value per slot nor undo.
        if (id != "groovePlay")
        {
            EXPECT_EQ (state.traitsOf (id), perSlotUndoable) << id;
        }
    }
    // Nothing is stored with presets.
    for (const auto* set : { &hostSet, &internalSet })
        for (const auto& entry : set->entries())
            EXPECT_FALSE (state.traitsOf (entry.ranged->getParameterID()).inPresets);
}

TEST (ParameterStore, IsASilentProcessorWithOneDefaultProgramAndNoState)
{
    ParameterStore store;
    EXPECT_EQ (store.getName(), "parameters");
    EXPECT_EQ (store.getNumPrograms(), 1);
    EXPECT_EQ (store.getCurrentProgram(), 0);
    EXPECT_EQ (store.getProgramName (0), "Default");
    EXPECT_FALSE (store.acceptsMidi());
    EXPECT_FALSE (store.producesMidi());
    EXPECT_FALSE (store.hasEditor());
    EXPECT_EQ (store.createEditor(), nullptr);
    EXPECT_DOUBLE_EQ (store.getTailLengthSeconds(), 0.0);
    // The block starts with one byte, so the size check catches a store that clears the block as
    // well as one that appends to it.
    juce::MemoryBlock block ("x", 1);
    store.getStateInformation (block);
    EXPECT_EQ (block.getSize(), 1u); // nothing written
}

// Two digits are a minimum, not a limit: 7 becomes "07", while 123 keeps all three digits.
TEST (CurveIds, PadToTwoDigitsWithoutCutting)
{
    struct Case { int number; const char* curve; const char* on; };
    for (const auto& c : { Case { 7, "curve07", "curve07On" }, Case { 20, "curve20", "curve20On" },
                           Case { 123, "curve123", "curve123On" } })
    {
        EXPECT_EQ (curveId (c.number), c.curve);
        EXPECT_EQ (curveOnId (c.number), c.on);
    }
}
} // namespace
} // namespace halvek::drums
