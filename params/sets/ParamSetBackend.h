// The state's parameter backend over the attached parameter sets: turns every non-transient
// parameter into its stored form ("PARAMS" of "PARAM" {id, value}) and applies such a tree back.
#pragma once

#include "core/state/ParameterBackend.h"
#include "params/sets/ParamSet.h"

#include <vector>

namespace halvek::detail
{
class ParamSetBackend : public ParameterBackend
{
public:
    // Sets are not owned; they outlive the state that owns this backend.
    void addSet (ParamSet& set);
    const std::vector<ParamSet*>& sets() const { return attached; }

    juce::ValueTree snapshot() override;
    void apply (const juce::ValueTree& stored) override;
    juce::RangedAudioParameter* find (const juce::String& id) override;
    bool set (const juce::String& id, const juce::var& stored) override;
    float plainValueOf (const juce::String& id, const juce::var& stored) override;
    void forEach (const std::function<void (juce::RangedAudioParameter&, std::optional<Traits>,
                                             std::optional<float>)>& callback) override;
    void fillValues (std::vector<float>& values) override;

    // The normalised value a stored value stands for. A choice is found by its text, else by a
    // number rounded to the nearest index; anything that names no item gives the default. A value
    // that is not a finite number gives the default too.
    static float normalise (const ParamSet::Entry& entry, const juce::var& stored);
    // The stored value of an entry's current value: a choice's text, else the plain value.
    static juce::var storedValue (const ParamSet::Entry& entry);

private:
    const ParamSet::Entry* findEntry (const juce::String& id, bool skipTransient) const;

    std::vector<ParamSet*> attached;
};
} // namespace halvek::detail
