// The parts an automation test needs: the drum instrument's state and parameter lists, a kit host
// with the id test kit, a mixer store and the state-id layer over them.
#pragma once

#include "params/automation/AutomationTables.h"

#include "params/host/HostParameters.h"
#include "params/list/DrumParameters.h"
#include "params/list/ParameterStore.h"
#include "params/stateids/StateIds.h"
#include "processor/state/PluginState.h"
#include "tests/params/ids/KitFixture.h"
#include "tests/params/stateids/TestStores.h"
#include "tests/params/support/BareProcessor.h"

#include <gtest/gtest.h>

namespace halvek::test
{
class AutomationFixture : public ::testing::Test
{
protected:
    AutomationFixture()
    {
        mixer.kit = &kit;
        surface.attach ({ &kitHost, nullptr, nullptr, &mixer });
    }

    static juce::AudioProcessorParameter& base (juce::AudioProcessorParameter& p) { return p; }
    float hostValue (int slot) { return base (*made.automation[static_cast<std::size_t> (slot)]).getValue(); }
    void setHostValue (int slot, float value) { base (*made.automation[static_cast<std::size_t> (slot)]).setValue (value); }
    juce::String nameOf (int slot) { return made.automation[static_cast<std::size_t> (slot)]->getName (100); }
    juce::String textOf (int slot, float value)
    {
        return base (*made.automation[static_cast<std::size_t> (slot)]).getText (value, 100);
    }

    drums::PluginState state { "KIRU_VAZEZ" };
    BareProcessor processor;
    ParameterStore store;
    ParamSet hostSet { processor }, internalSet { store };
    drums::DrumParameters made = drums::createParameters (hostSet, internalSet);
    HostParameters links { processor, hostSet, internalSet };
    int masterLink = links.add ("master");

    sampler::KitDescription kit = makeIdKit();
    TestKitHost kitHost;
    TestMixer mixer;
    drums::StateIds surface;
    drums::AutomationTables tables; // the audio side's, as the processor owns them
};
} // namespace halvek::test
