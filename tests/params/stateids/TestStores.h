// Plain in-memory stores for the state-id tests: each keeps what it is given and records every
// write with its undo label, so a test can see which store a state id reached.
#pragma once

#include "params/stateids/CurrentKitSource.h"
#include "params/stateids/InsertChainStore.h"
#include "params/stateids/MixerValueStore.h"
#include "params/stateids/TweakStore.h"

#include <map>
#include <string>
#include <vector>

namespace halvek::test
{
// The params map is taken by value and moved in, so a temporary passed by a test is not copied
// again. Fields not set here keep the defaults of InsertState.
inline drums::InsertState makeInsert (int uid, const std::string& type, std::map<std::string, float> params = {})
{
    drums::InsertState insert;
    insert.uid = uid;
    insert.type = type;
    insert.params = std::move (params);
    return insert;
}

struct TestKitHost : drums::CurrentKitSource
{
    const sampler::KitDescription* currentKit() const override { return kit; }
    std::uint64_t generation() const override { return kitGeneration; }

    // The generation goes up even when the same pointer is published again, so a reader comparing
    // generations sees a new kit. Assigning kit directly changes the pointer without that signal.
    // The kit is not owned and must outlive its use here.
    void publish (const sampler::KitDescription* next)
    {
        kit = next;
        ++kitGeneration;
    }

    const sampler::KitDescription* kit = nullptr;
    std::uint64_t kitGeneration = 0;
};

struct TestMixer : drums::MixerValueStore
{
    struct Write
    {
        std::string id;
        juce::String label;
        float value;
    };

    const sampler::KitDescription* linkedKit() const override { return kit; }

    // Each call records the kit it was asked with, also when the address has no value and the
    // answer is 0.0f. That is why reads is mutable: this method is const.
    float value (const drums::mixer::ParameterAddress& address, const sampler::KitDescription* from) const override
    {
        reads.push_back (from);
        const auto found = values.find (drums::mixer::formatParameterId (address));
        return found != values.end() ? found->second : 0.0f;
    }

    // Both maps of a write use the formatted id, so a test can look up or seed values by its text.
    // writes keeps repeated writes in order, while values holds just the last one.
    void setValue (const drums::mixer::ParameterAddress& address, const juce::String& label, float value) override
    {
        const auto id = drums::mixer::formatParameterId (address);
        writes.push_back ({ id, label, value });
        values[id] = value;
    }

    juce::StringArray outputChoiceNames (bool master) const override { return master ? masterOutputs : outputs; }

    const sampler::KitDescription* kit = nullptr;
    std::map<std::string, float> values;
    std::vector<Write> writes;
    mutable std::vector<const sampler::KitDescription*> reads;
    juce::StringArray outputs { "Main", "Out 3-4" };
    juce::StringArray masterOutputs { "Main" };
};

struct TestInserts : drums::InsertChainStore
{
    const drums::InsertChains& chains() const override { return stored; }

    // The edited chains replace the stored ones as a whole, so an edit must also carry the chains
    // it leaves alone.
    void setStates (const drums::InsertChains& edited, const juce::String& label) override
    {
        stored = edited;
        labels.push_back (label);
    }

    drums::InsertChains stored;
    std::vector<juce::String> labels;
};

struct TestTweaks : drums::TweakStore
{
    const drums::TweakSet& tweakSet() const override { return set; }

    // As with the inserts, the whole set is replaced, and labels gains one entry per call even
    // when the edit changes nothing.
    void apply (const drums::TweakSet& edited, const juce::String& label) override
    {
        set = edited;
        labels.push_back (label);
    }

    const drums::StemLevelHooks& stemLevelHooks() const override { return hooks; }

    drums::TweakSet set;
    drums::StemLevelHooks hooks;
    std::vector<juce::String> labels;
};
} // namespace halvek::test
