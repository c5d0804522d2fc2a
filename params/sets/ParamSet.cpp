// The instrument's record of the parameters it gave to one processor.
#include "params/sets/ParamSet.h"

#include "params/factories/FactoryDefaultProvider.h"
#include "params/factories/ParameterTraitsProvider.h"

namespace halvek
{
// Keeps a reference to the processor, so the processor must outlive this set.
ParamSet::ParamSet (juce::AudioProcessor& ownerIn, juce::Identifier treeTypeIn)
    : owner (ownerIn), type (std::move (treeTypeIn))
{
}

// Traits given by the caller win, then those the parameter itself provides, then
// Traits::unlisted(). Only pointers are stored, so the parameter must stay alive while the set is
// used.
void ParamSet::record (juce::RangedAudioParameter& parameter, std::optional<Traits> traits)
{
    if (! traits.has_value())
        if (const auto* provider = dynamic_cast<const ParameterTraitsProvider*> (&parameter))
            traits = provider->traits();

    const auto* factory = dynamic_cast<const FactoryDefaultProvider*> (&parameter);
    // A parameter can report one default to the host and name another as its factory default; the
    // latter is preferred when it is provided.
    const float factoryDefault = factory != nullptr ? factory->factoryDefault() : parameter.getDefaultValue();

    // Float is the fallback for any parameter that is neither a choice nor a bool, including types
    // of the instrument's own.
    Kind kind = Kind::Float;
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        kind = Kind::Choice;
    else if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        kind = Kind::Bool;

    recorded.push_back ({ &parameter, kind, traits.value_or (Traits::unlisted()), factoryDefault, &parameter });
}

// Searches in recording order for an exact id; with duplicates the first one recorded wins, and an
// unknown id gives null.
juce::RangedAudioParameter* ParamSet::find (juce::StringRef id) const
{
    for (const auto& entry : recorded)
        if (entry.ranged->getParameterID() == id)
            return entry.ranged;
    return nullptr;
}

// The null parent marks a top-level group, which end() hands to the processor.
ParamSet::Group ParamSet::group (const juce::String& id, const juce::String& name)
{
    return Group (*this, nullptr, id, name);
}

//==================================================================================================
ParamSet::Group::Group (ParamSet& setIn, juce::AudioProcessorParameterGroup* parentIn, const juce::String& id,
                        const juce::String& name)
    : set (&setIn), parent (parentIn), platformGroup (std::make_unique<juce::AudioProcessorParameterGroup> (id, name, "|"))
{
}

// Call this before end() on the outer group: afterwards platformGroup is null, and the new group
// would count as top-level.
ParamSet::Group ParamSet::Group::group (const juce::String& id, const juce::String& name)
{
    return Group (*set, platformGroup.get(), id, name);
}

// Moving platformGroup out leaves it null, so a second call does nothing. A nested group passes to
// its parent, a top-level one to the processor.
void ParamSet::Group::end()
{
    if (platformGroup == nullptr)
        return;
    if (parent != nullptr)
        parent->addChild (std::move (platformGroup));
    else
        set->owner.addParameterGroup (std::move (platformGroup));
}
} // namespace halvek
