// Buses made from the bus description, the layout answer, and the host questions the processor
// base answers itself.
#include "tests/processor/base/TestProcessor.h"

#include <gtest/gtest.h>

namespace halvek::test
{
namespace
{
using Set = juce::AudioChannelSet;
using BusSpec = ProcessorBase::BusSpec;

// The drum instrument's shape: no input, a stereo main output, extra stereo and mono outputs
// that the host may enable.
BusSpec drumShape()
{
    // Each pair is main input, then main output. A disabled input set makes no input bus at all,
    // rather than a bus that is switched off: the first test below counts zero inputs.
    BusSpec spec { { Set::disabled(), Set::stereo() } };
    spec.outputName = "Main Out";
    // One bus is made per name, in call order, so the three extras take output indices 1, 2 and 3.
    // The last argument leaves them disabled until the host turns them on.
    spec.addOutputs ({ "Stereo 1", "Stereo 2" }, Set::stereo(), false)
        .addOutputs ({ "Mono 1" }, Set::mono(), false);
    return spec;
}

// An effect shape: stereo in and out (or mono in and out), and a mono side-chain.
BusSpec effectShape()
{
    // The first pair also supplies the default layouts, so its order matters. A request has to
    // match one pair as a whole: mono in with stereo out mixes the two and is refused.
    BusSpec spec { { Set::stereo(), Set::stereo() }, { Set::mono(), Set::mono() } };
    spec.sidechain = Set::mono();
    return spec;
}

// With no main input the side-chain becomes input bus 0 instead of bus 1, so the layout answer
// must look for it at a different index. The last two cases of the table depend on this shape.
BusSpec sidechainWithoutMainInput()
{
    BusSpec spec { { Set::disabled(), Set::stereo() } };
    spec.sidechain = Set::mono();
    return spec;
}

// Builds a host request with the buses in index order, main bus first. An empty list means that no
// bus is offered, which is a different request from a bus offered as disabled; the cases below use
// both.
juce::AudioProcessor::BusesLayout layout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout result;
    for (const auto& s : inputs)
        result.inputBuses.add (s);
    for (const auto& s : outputs)
        result.outputBuses.add (s);
    return result;
}
} // namespace

// Bus order is part of the contract checked here: index 0 is the main output, and the extras
// follow in the order of the addOutputs calls.
TEST (Buses, DrumShapeHasNoInputAndDisabledExtraOutputsInOrder)
{
    TestProcessor p (drumShape());
    EXPECT_EQ (p.getBusCount (true), 0);
    // Asserted rather than expected, because the loop dereferences getBus (false, i) for i up to 3
    // and a missing bus would give a null pointer.
    ASSERT_EQ (p.getBusCount (false), 4);

    const char* names[] = { "Main Out", "Stereo 1", "Stereo 2", "Mono 1" };
    for (int i = 0; i < 4; ++i)
    {
        const auto* bus = p.getBus (false, i);
        EXPECT_EQ (bus->getName(), names[i]);
        EXPECT_EQ (bus->isEnabled(), i == 0);
        // A disabled bus still reports the set it would take once enabled, which is why the
        // default layout is read here and not the current one.
        EXPECT_EQ (bus->getDefaultLayout(), i == 3 ? Set::mono() : Set::stereo());
    }
    // Disabled buses add no channels: the total is the 2 of the main output, not 2 + 2 + 2 + 1 =
    // 7.
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

// The default layouts come from the first listed pair, stereo in and out. The second, mono pair
// adds no buses and only widens what is accepted.
TEST (Buses, InputAndSidechainBusesFollowTheFirstPair)
{
    TestProcessor p (effectShape());
    ASSERT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), Set::mono());
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Out");
}

// One row of the table. The shape is held as a function, so that each call builds a fresh BusSpec
// and the static check and the processor never share one.
struct LayoutCase
{
    const char* what;
    BusSpec (*spec)();
    juce::AudioProcessor::BusesLayout request;
    bool accepted;
};

class LayoutAnswer : public ::testing::TestWithParam<LayoutCase>
{
};

// Asks the same question twice, through the static isLayoutListed and through a constructed
// processor, so the two answers cannot drift apart.
TEST_P (LayoutAnswer, AcceptsExactlyTheListedLayouts)
{
    const auto& c = GetParam();
    EXPECT_EQ (ProcessorBase::isLayoutListed (c.spec(), c.request), c.accepted) << c.what;

    TestProcessor p (c.spec());
    EXPECT_EQ (p.isBusesLayoutSupported (c.request), c.accepted) << c.what;
}

// Three rules are worked through here. The main pair must be listed, extra outputs may be off or
// have exactly their own set, and missing trailing buses are allowed. The side-chain is looser:
// listed as mono, it also takes stereo, while 5.1 is refused. Without a listed input or
// side-chain, whatever the host offers as input is ignored.
INSTANTIATE_TEST_SUITE_P (
    Cases, LayoutAnswer,
    ::testing::Values (
        LayoutCase { "stereo main out", drumShape, layout ({}, { Set::stereo() }), true },
        LayoutCase { "mono main out", drumShape, layout ({}, { Set::mono() }), false },
        LayoutCase { "no main out", drumShape, layout ({}, {}), false },
        LayoutCase { "host input ignored without a listed input", drumShape,
                     layout ({ Set::create5point1() }, { Set::stereo() }), true },
        LayoutCase { "extra outputs off", drumShape,
                     layout ({}, { Set::stereo(), Set::disabled(), Set::disabled(), Set::disabled() }), true },
        LayoutCase { "extra outputs on with their sets", drumShape,
                     layout ({}, { Set::stereo(), Set::stereo(), Set::stereo(), Set::mono() }), true },
        LayoutCase { "extra stereo output offered mono", drumShape,
                     layout ({}, { Set::stereo(), Set::mono(), Set::disabled(), Set::disabled() }), false },
        LayoutCase { "extra mono output offered stereo", drumShape,
                     layout ({}, { Set::stereo(), Set::disabled(), Set::disabled(), Set::stereo() }), false },
        LayoutCase { "main pair unlisted though extras match", drumShape,
                     layout ({}, { Set::mono(), Set::stereo(), Set::stereo(), Set::mono() }), false },
        LayoutCase { "second listed pair", effectShape, layout ({ Set::mono() }, { Set::mono() }), true },
        LayoutCase { "unlisted mixed pair", effectShape, layout ({ Set::mono() }, { Set::stereo() }), false },
        LayoutCase { "main input missing", effectShape, layout ({}, { Set::stereo() }), false },
        LayoutCase { "side-chain absent", effectShape, layout ({ Set::stereo() }, { Set::stereo() }), true },
        LayoutCase { "side-chain off", effectShape,
                     layout ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), true },
        LayoutCase { "side-chain as listed", effectShape,
                     layout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        LayoutCase { "side-chain stereo", effectShape,
                     layout ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true },
        LayoutCase { "side-chain surround", effectShape,
                     layout ({ Set::stereo(), Set::create5point1() }, { Set::stereo() }), false },
        LayoutCase { "side-chain first without a main input", sidechainWithoutMainInput,
                     layout ({ Set::create5point1() }, { Set::stereo() }), false },
        LayoutCase { "side-chain first, stereo", sidechainWithoutMainInput,
                     layout ({ Set::stereo() }, { Set::stereo() }), true }));

// TestProcessor overrides none of the functions asked here, so the answers come from the base,
// with the name taken from its constructor argument.
TEST (ProcessorBase, AnswersTheHostQuestionsItselfWithOneDefaultProgram)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "Test Drums");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // No kit was ever requested, and the wait still reports success.
    EXPECT_TRUE (p.waitForKit (1.0));

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Index 3 lies outside the single program, and renaming program 0 is accepted without effect:
    // the index stays 0 and the name stays "Default".
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Other");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}
} // namespace halvek::test
