// The drum instrument's state with two parameters behind a small backend: "drive" is saved in
// presets, "width" is a session value. For the preset file and manager tests.
#pragma once

#include "core/state/ParameterBackend.h"
#include "processor/state/PluginState.h"
#include "tests/presets/support/PresetFixtures.h"
#include "tests/support/ParamsTree.h"

#include <map>

namespace halvek::test
{
// Holds parameter values in a plain map, so that state code can snapshot, apply and set them
// without real JUCE parameters. PresetState creates this backend, hands over its ownership and
// keeps a raw pointer, through which a test reads or changes the values directly.
class TwoParameterBackend : public detail::ParameterBackend
{
public:
    std::map<juce::String, double> values{{"drive", 0.5}, {"width", 1.0}};

    juce::ValueTree snapshot() override { return paramsTree (values); }
    // The loop runs over the known ids, not over the tree: unknown entries are ignored and missing
    // ones keep their value. A tree with only "drive" leaves "width" as it was.
    void apply (const juce::ValueTree& stored) override
    {
        for (auto& [id, value] : values)
            if (const auto param = stored.getChildWithProperty ("id", id); param.isValid())
                value = (double)param["value"];
    }
    juce::RangedAudioParameter* find (const juce::String&) override { return nullptr; }
    bool set (const juce::String& id, const juce::var& stored) override
    {
        // The check comes first because indexing the map with an unknown id would add it.
        if (values.count (id) == 0)
            return false;
        values[id] = (double)stored;
        return true;
    }
    float plainValueOf (const juce::String&, const juce::var& stored) override { return (float)stored; }
    void forEach (const std::function<void (juce::RangedAudioParameter&, std::optional<Traits>,
                                            std::optional<float>)>&) override
    {
    }
    void fillValues (std::vector<float>& out) override
    {
        // Clearing first lets a caller reuse the vector. Values follow the map's id order, "drive"
        // before "width".
        out.clear();
        for (const auto& [id, value] : values)
            out.push_back ((float)value);
    }
};

struct PresetState : drums::PluginState
{
    TwoParameterBackend* params = nullptr;

    PresetState() : PluginState (fixtureTag)
    {
        auto backend = std::make_unique<TwoParameterBackend>();
        // The pointer must be taken before the move, which leaves the local unique_ptr null.
        params = backend.get();
        setParameterBackend (std::move (backend));
        setTraits ("drive", {1, true, true, true, false, false, 0});
        setTraits ("width", {1, true, false, true, false, false, 0});
    }
};
} // namespace halvek::test
