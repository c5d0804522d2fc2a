// Registers a parameter set with the state: its traits, the parameter backend and gesture relays.
#include "core/state/State.h"
#include "params/sets/ParamSetBackend.h"

namespace halvek
{
void State::attach (ParamSet& set)
{
    const juce::ScopedLock sl (lock);

    if (backend == nullptr)
        backend = std::make_unique<detail::ParamSetBackend>();

    auto* setBackend = dynamic_cast<detail::ParamSetBackend*> (backend.get());
    if (setBackend == nullptr)
    {
        // Another kind of backend was installed by hand: it cannot take parameter sets.
        jassertfalse;
        return;
    }
    setBackend->addSet (set);
    fieldsChanged();
    fieldsChanged();

    juce::Array<juce::RangedAudioParameter*> parameters;
    for (const auto& entry : set.entries())
    {
        parameters.add (entry.ranged);
        const auto id = entry.ranged->getParameterID();
        if (hasTraits (id))
            continue; // the first registration of an identifier wins
        if (entry.traits.isTransient())
            setTransientTraits (id);
        else
            setTraits (id, entry.traits);
    }

    watchGestures (parameters);
}
} // namespace halvek
