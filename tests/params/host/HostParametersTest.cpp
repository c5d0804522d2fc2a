// Host-visible parameters: names and texts that follow a binding, automation slots, and the links
// that keep host parameters and their internal targets in step.
#include "params/host/HostParameters.h"
#include "params/factories/ParameterFactories.h"
#include "params/host/AutomationParameter.h"
#include "tests/params/support/BareProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace halvek
{
namespace
{
// Gives access to setValue, which changes a parameter as a host does, without the notification
// that setValueNotifyingHost sends.
juce::AudioProcessorParameter& base (juce::AudioProcessorParameter& p)
{
    return p;
}

// Counts value-changed messages of one parameter.
struct ValueEar : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    int changes = 0;
};

// Two separate processors stand for the two sides: one holds what the host sees, the other the
// instrument's own parameters. The links in between are what the tests exercise.
class HostParametersTest : public ::testing::Test
{
protected:
    HostParametersTest()
    {
        master = hostSet.add (std::make_unique<HostParameter> (
            "master", "Master", HostParameter::Kind::Master, std::make_shared<HostParameter::Text>()));
        // A plain toggle that cannot be linked. Placed between the two host parameters, it also
        // gives slot the parameter index 2, so that a link index and a parameter index cannot be
        // mistaken for each other.
        hostSet.add (params::toggle ("bypass", "Bypass", false, "Off", "On"));
        slot = hostSet.add (std::make_unique<HostParameter> ("slot", "Slot", HostParameter::Kind::Generic,
                                                             std::make_shared<HostParameter::Text>()));
        output = internalSet.add (drums::levelParameter ("output", "Output", 12.0f, 0.0f));
        pan = internalSet.add (params::makeFloat ("pan", "Pan", {-1.0f, 1.0f}, 0.0f, {}, 2));
    }

    test::BareProcessor hostProcessor, internalProcessor;
    ParamSet hostSet{hostProcessor}, internalSet{internalProcessor};
    // Plain pointers into the sets above, which were handed the parameters, so nothing is deleted
    // here.
    HostParameter* master = nullptr;
    HostParameter* slot = nullptr;
    juce::AudioParameterFloat* output = nullptr;
    params::Float* pan = nullptr;
    // Built while both sets are still empty, since the constructor's body adds the parameters
    // afterwards. Ids therefore have to be looked up when add and bind are called.
    HostParameters links{hostProcessor, hostSet, internalSet};
};

// The returned number counts links, not parameters. A refused id gives -1 and uses up no number,
// so slot gets 1 although two ids were refused before it.
TEST_F (HostParametersTest, AddTakesOnlyHostParameters)
{
    EXPECT_EQ (links.add ("master"), 0);
    EXPECT_EQ (links.add ("bypass"), -1);
    EXPECT_EQ (links.add ("nothing"), -1);
    EXPECT_EQ (links.add ("slot"), 1);
}

// On binding, the host parameter takes the target's value. The host hears of it when the values
// differ, and equal values send no message.
TEST_F (HostParametersTest, BindingMovesTheHostValueOnlyWhenItDiffers)
{
    const int index = links.add ("master");
    test::HostEar ear (hostProcessor);
    base (*master).setValue (base (*output).getValue());
    links.bind (index, "output", {});
    EXPECT_TRUE (ear.changes.empty());

    // An empty target id removes the binding, which lets the host value drift to 0.1 before it is
    // bound again.
    links.bind (index, {}, {});
    base (*master).setValue (0.1f);
    links.bind (index, "output", {});
    ASSERT_EQ (ear.changes.size(), 1u);
    EXPECT_NEAR (ear.changes[0].second, 60.0f / 72.0f, 1e-6f);
}

// Unbound, 60/72 is 0.833 and shows as 83 %. Bound, both text directions go through the output,
// while the name given to bind is ignored for this kind of parameter.
TEST_F (HostParametersTest, MasterShowsAPercentageUntilBoundThenTheOutputsText)
{
    const int index = links.add ("master");
    const float unity = 60.0f / 72.0f;
    EXPECT_EQ (base (*master).getText (unity, 64), "83 %");
    EXPECT_FLOAT_EQ (base (*master).getValueForText ("25"), 0.25f);

    links.bind (index, "output", "ignored");
    EXPECT_EQ (base (*master).getText (unity, 64), "0.0 dB");
    EXPECT_NEAR (base (*master).getValueForText ("-inf"), 0.0f, 1e-6f);
    EXPECT_EQ (master->getName (64), "Master");
    EXPECT_FALSE (links.namesChanged);
}

// In contrast to the master, this kind takes the name but keeps showing percentages even when
// bound: the middle of the pan range reads 50 %.
TEST_F (HostParametersTest, AGenericHostParameterTakesTheBindingsNameAndShowsPercentages)
{
    const int index = links.add ("slot");
    links.bind (index, "pan", "Kick Pan");
    EXPECT_EQ (slot->getName (64), "Kick Pan");
    EXPECT_TRUE (links.namesChanged);
    EXPECT_EQ (base (*slot).getText (0.5f, 64), "50 %");

    // The flag stays set until someone clears it. Clearing it here shows that binding the same
    // name again does not raise it.
    links.namesChanged = false;
    links.bind (index, "pan", "Kick Pan");
    EXPECT_FALSE (links.namesChanged);

    // Without a target the given name does not count, and the parameter's own name returns.
    links.bind (index, {}, "whatever");
    EXPECT_EQ (slot->getName (64), "Slot");
    EXPECT_TRUE (links.namesChanged);
}

TEST_F (HostParametersTest, TypedPercentagesAreClampedToTheRange)
{
    EXPECT_FLOAT_EQ (base (*slot).getValueForText ("12.5%"), 0.125f);
    EXPECT_FLOAT_EQ (base (*slot).getValueForText ("150"), 1.0f);
}

TEST_F (HostParametersTest, NamesAreCutToTheAskedLength)
{
    EXPECT_EQ (master->getName (0), "");
    EXPECT_EQ (master->getName (5), "Maste");
    const int index = links.add ("slot");
    links.bind (index, "pan", "Snare Top");
    EXPECT_EQ (slot->getName (5), "Snare");
}

// The way to the target has two steps. The push moves the value without calling listeners, and the
// later sync tells the controls once.
TEST_F (HostParametersTest, HostAutomationWhileAudioRunsReachesTheTargetAndThenItsControls)
{
    const int index = links.add ("master");
    links.bind (index, "output", {});
    ValueEar controls;
    output->addListener (&controls);
    test::HostEar ear (hostProcessor);

    base (*master).setValue (0.5f); // what a host's automation does
    links.pushToTargets();
    // Half of the range from -60 to 12 dB is -60 + 36 = -24.
    EXPECT_NEAR (output->get(), -24.0f, 1e-4f);
    EXPECT_EQ (controls.changes, 0);

    links.sync();
    EXPECT_EQ (controls.changes, 1);
    // The value came from the host, so reporting it back would be an echo.
    EXPECT_TRUE (ear.changes.empty());

    links.pushToTargets(); // nothing new
    links.sync();
    EXPECT_EQ (controls.changes, 1);
    output->removeListener (&controls);
}

// A block whose push found nothing new may leave the links alone, but what comes after it reaches
// its target at the next push: a host value set without notification, a value restored, a rebinding.
TEST_F (HostParametersTest, AfterAPushThatFoundNothingTheNextChangeStillReachesItsTarget)
{
    struct Case
    {
        const char* what;
        // Receives the link's index, so that a case can bind the link elsewhere and back.
        std::function<void (int)> change;
        float expected; // the output, 0 to 1
    };
    const Case cases[] = {
        {"a host's automation", [this] (int) { base (*master).setValue (0.5f); }, 0.5f},
        {"a notified change", [this] (int) { master->setValueNotifyingHost (0.25f); }, 0.25f},
        {"a host's automation after a rebinding",
         [this] (int index)
         {
             // Pushing twice after binding to pan brings the link to rest there, so the way back
             // starts from a push that found nothing new.
             links.bind (index, "pan", {});
             links.pushToTargets();
             links.pushToTargets();
             // Bound back: the output was moved meanwhile, the host's value follows it; a host
             // value set without notification then reaches the output.
             output->setValueNotifyingHost (output->convertTo0to1 (-6.0f));
             links.bind (index, "output", {});
             base (*master).setValue (output->convertTo0to1 (-3.0f));
         },
         output->convertTo0to1 (-3.0f)},
    };
    const int index = links.add ("master");
    for (const auto& c : cases)
    {
        // Each case starts alike: bound to the output, at 0 dB, with a second push that finds
        // nothing to do.
        links.bind (index, "output", {});
        output->setValueNotifyingHost (output->convertTo0to1 (0.0f));
        links.pushToTargets();
        links.pushToTargets(); // nothing new
        c.change (index);
        links.pushToTargets();
        EXPECT_NEAR (base (*output).getValue(), c.expected, 1e-6f) << c.what;
    }
}

// A rebinding to a target already at the host's value moves no value, but the next push still
// pushes into the new target and reports it, as every push did before it looked at nothing.
TEST_F (HostParametersTest, APushAfterARebindingPushesIntoTheNewTarget)
{
    const int index = links.add ("master");
    links.bind (index, "pan", {});
    links.pushToTargets();
    // A push reports whether it pushed anything, and the first one has already dealt with the
    // binding to pan.
    EXPECT_FALSE (links.pushToTargets());
    // The output is moved to the host's value while it is not bound, so the binding that follows
    // has no difference to level out.
    output->setValueNotifyingHost (base (*master).getValue());
    links.bind (index, "output", {});
    EXPECT_TRUE (links.pushToTargets());
    EXPECT_EQ (links.link (index).pushedResult.load(), base (*output).getValue());
}

// No push runs here, so sync has to carry the value across itself as well as notify. The controls
// still hear of it once, not once for each step.
TEST_F (HostParametersTest, HostAutomationWithoutAudioReachesTheTargetThroughSync)
{
    const int index = links.add ("master");
    links.bind (index, "output", {});
    ValueEar controls;
    output->addListener (&controls);

    base (*master).setValue (0.5f);
    links.sync();
    EXPECT_NEAR (output->get(), -24.0f, 1e-4f);
    EXPECT_EQ (controls.changes, 1);
    output->removeListener (&controls);
}

// Which values the two threads leave behind depends on timing, so none are checked for the loop.
// The checks follow after the join, on fresh values.
TEST_F (HostParametersTest, PushesFromAnAudioThreadAndSyncsOnTheMessageThreadAgreeInTheEnd)
{
    const int index = links.add ("master");
    links.bind (index, "output", {});
    std::atomic<bool> running{true};
    std::thread audio (
        [&]
        {
            while (running.load())
                links.pushToTargets();
        });
    for (int step = 0; step < 2000; ++step)
    {
        base (*master).setValue ((float)(step % 100) / 100.0f);
        links.sync();
    }
    running = false;
    audio.join();

    // Whatever the interleaving left behind, the link still works both ways.
    base (*master).setValue (0.555f);
    links.pushToTargets();
    links.sync();
    // 0.555 means -20.04 dB, which the output snaps to -20.0. The host keeps its 0.555, because
    // the snapped value must not come back as if the instrument had moved the target.
    EXPECT_FLOAT_EQ (base (*output).getValue(), output->convertTo0to1 (output->convertFrom0to1 (0.555f)));
    EXPECT_FLOAT_EQ (base (*master).getValue(), 0.555f);
    // Now the opposite direction: a change on the instrument's side has to reach the host
    // parameter by the next sync.
    output->setValueNotifyingHost (0.25f);
    links.sync();
    EXPECT_FLOAT_EQ (base (*master).getValue(), base (*output).getValue());
}

// The host is told once, under the index of its own parameter and not that of the output.
TEST_F (HostParametersTest, ATargetMovedInsideTheInstrumentMovesTheHostParameter)
{
    const int index = links.add ("master");
    links.bind (index, "output", {});
    test::HostEar ear (hostProcessor);
    output->setValueNotifyingHost (0.25f);
    links.sync();
    EXPECT_FLOAT_EQ (base (*master).getValue(), base (*output).getValue());
    ASSERT_EQ (ear.changes.size(), 1u);
    EXPECT_EQ (ear.changes[0].first, master->getParameterIndex());
}

// Binding the same target twice must not listen to it twice, or each gesture would reach the host
// doubled. Gestures are relayed at once, without a sync.
TEST_F (HostParametersTest, GesturesOnTheTargetAreRelayedOnceAfterRebinding)
{
    const int index = links.add ("master");
    links.bind (index, "output", {});
    links.bind (index, "output", {});
    test::HostEar ear (hostProcessor);
    output->beginChangeGesture();
    output->endChangeGesture();
    EXPECT_EQ (ear.gestures, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));

    // After moving to pan, the link must have stopped listening to the output.
    links.bind (index, "pan", {});
    ear.gestures.clear();
    output->beginChangeGesture();
    output->endChangeGesture();
    EXPECT_TRUE (ear.gestures.empty());
}

// The result is the index in the host's parameter list, here 2, although the link itself has index
// 0. A parameter that no link is bound to gives -1.
TEST_F (HostParametersTest, HostIndexOfFindsTheHostParameterMirroringATarget)
{
    const int index = links.add ("slot");
    EXPECT_EQ (links.hostIndexOf (pan), -1);
    links.bind (index, "pan", "Pan");
    EXPECT_EQ (links.hostIndexOf (pan), slot->getParameterIndex());
    EXPECT_EQ (links.hostIndexOf (output), -1);
    links.bind (index, {}, {});
    EXPECT_EQ (links.hostIndexOf (pan), -1);
}

// The constructor counts from 0, while ids and names count from 1. The id is padded to two digits
// and the name is not.
TEST (AutomationParameter, IsNumberedFromOneWithTwoDigits)
{
    drums::AutomationParameter first (0), last (31);
    EXPECT_EQ (first.getParameterID(), "auto01");
    EXPECT_EQ (first.getName (64), "Automation 1");
    EXPECT_EQ (last.getParameterID(), "auto32");
    EXPECT_EQ (last.getName (64), "Automation 32");
    EXPECT_EQ (first.getVersionHint(), 1);
}

// The length limit applies to the finished text, so "25 %" cut to two characters loses its sign.
TEST (AutomationParameter, ShowsPercentagesUntilBoundAndReadsThemClamped)
{
    drums::AutomationParameter p (0);
    EXPECT_EQ (p.getText (0.25f, 64), "25 %");
    EXPECT_FLOAT_EQ (p.getValueForText ("12.5%"), 0.125f);
    EXPECT_FLOAT_EQ (p.getValueForText ("150"), 1.0f);
    EXPECT_EQ (p.getText (0.25f, 2), "25");
}

// The result tells whether the shown name changed, not whether anything was installed.
TEST (AutomationParameter, SetBindingRenamesAndInstallsTextFunctions)
{
    drums::AutomationParameter p (2);
    EXPECT_TRUE (p.setBinding (
        "Kick Volume", [] (float v) { return juce::String (v * 10.0f) + " dB"; },
        [] (const juce::String& t) { return t.getFloatValue() / 10.0f; }));
    EXPECT_EQ (p.getName (64), "Kick Volume");
    EXPECT_EQ (p.getText (0.5f, 64), "5 dB");
    EXPECT_FLOAT_EQ (p.getValueForText ("3"), 0.3f);
    // The installed function returns 3 for this text, and the parameter clamps it to 1.
    EXPECT_FLOAT_EQ (p.getValueForText ("30"), 1.0f);

    // The name is the same, so the result is false, yet the text functions are replaced all the
    // same and percentages return.
    EXPECT_FALSE (p.setBinding ("Kick Volume", {}, {}));
    EXPECT_EQ (p.getText (0.5f, 64), "50 %");
    // An empty name brings back the parameter's own, numbered 3 for index 2.
    EXPECT_TRUE (p.setBinding ({}, {}, {}));
    EXPECT_EQ (p.getName (64), "Automation 3");
}
} // namespace
} // namespace halvek
