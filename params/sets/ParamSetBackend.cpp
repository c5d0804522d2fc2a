// The state's parameter backend over the attached parameter sets.
#include "params/sets/ParamSetBackend.h"

#include "params/factories/ValueText.h"

#include <cmath>

namespace halvek::detail
{
namespace
{
// Converts between live parameters and stored trees by walking the attached sets in attach order
// and each set's entries in creation order. storedValue and normalise are the two directions of
// one conversion: snapshot writes with the first, apply and set read with the second. Transient
// entries are left out of snapshot, fillValues, apply and set, while find, plainValueOf and
// forEach still reach them.
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Compares exactly, with no tolerance, so the host hears of any real change and of nothing else. A
// NaN on either side counts as a difference, so a parameter that holds one is overwritten.
bool differs (float a, float b)
{
    return a != b || std::isnan (a) || std::isnan (b);
}

std::optional<int> choiceIndex (const juce::StringArray& choices, const juce::var& stored)
{
    if (stored.isString())
    {
        const auto text = stored.toString();
        // The text is tried as a name before it is tried as a number: with the choices "20" and
        // "10", a stored "10" gives index 1, not 10.
        if (const int found = choices.indexOf (text); found >= 0)
            return found;
        // An empty text is what a snapshot writes for an index outside the list: no index.
        const auto trimmed = text.trim();
        // Without this check a word that matches no choice would convert to 0 and silently pick
        // the first item.
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
            return std::nullopt;
    }
    const double number = params::roundHalfEven ((double) stored);
    // The range is checked on the double, before the cast, because casting a huge number to int is
    // undefined. With three choices 1.6 gives index 2, while 3 gives none.
    if (! std::isfinite (number) || number < 0.0 || number >= (double) choices.size())
        return std::nullopt;
    return (int) number;
}
} // namespace

void ParamSetBackend::addSet (ParamSet& set)
{
    attached.push_back (&set);
}

float ParamSetBackend::normalise (const ParamSet::Entry& entry, const juce::var& stored)
{
    auto& parameter = *entry.ranged;
    if (entry.kind == ParamSet::Kind::Choice)
    {
        const auto* choiceParameter = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
        if (choiceParameter == nullptr)
            return parameter.getDefaultValue();
        const auto index = choiceIndex (choiceParameter->choices, stored);
        return index ? parameter.convertTo0to1 ((float) *index) : parameter.getDefaultValue();
    }

    const auto plain = (float) (double) stored;
    // Tested after the narrowing to float, so a double too large for a float, such as 1e300, is
    // caught here as infinite.
    if (! std::isfinite (plain))
        return parameter.getDefaultValue();
    return parameter.convertTo0to1 (plain);
}

juce::var ParamSetBackend::storedValue (const ParamSet::Entry& entry)
{
    auto& parameter = *entry.ranged;
    if (entry.kind == ParamSet::Kind::Choice)
        if (const auto* choiceParameter = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        {
            const double index = params::roundHalfEven (parameter.convertFrom0to1 (parameter.getValue()));
            if (index >= 0.0 && index < (double) choiceParameter->choices.size())
                return choiceParameter->choices[(int) index];
            return juce::String();
        }
    return (double) parameter.convertFrom0to1 (parameter.getValue());
}

juce::ValueTree ParamSetBackend::snapshot()
{
    // The first attached set names the root; the tree types of later sets are not used.
    juce::ValueTree root (attached.empty() ? juce::Identifier ("PARAMS") : attached.front()->treeType());
    for (const auto* set : attached)
        for (const auto& entry : set->entries())
        {
            if (entry.traits.isTransient())
                continue;
            juce::ValueTree param (paramType);
            param.setProperty (idProperty, entry.ranged->getParameterID(), nullptr);
            param.setProperty (valueProperty, storedValue (entry), nullptr);
            root.appendChild (param, nullptr);
        }
    return root;
}

// Uses the same order and the same transient filter as snapshot, so values[i] belongs to the
// root's child i. The values are normalised, and clearing keeps the vector's capacity for the next
// call.
void ParamSetBackend::fillValues (std::vector<float>& values)
{
    values.clear();
    for (const auto* set : attached)
        for (const auto& entry : set->entries())
            if (!entry.traits.isTransient())
                values.push_back (entry.ranged->getValue());
}

// Loops over the entries, not over the tree: a child with an unknown id is ignored, and a
// parameter the tree lacks, or holds without a value, goes back to its default.
void ParamSetBackend::apply (const juce::ValueTree& stored)
{
    for (const auto* set : attached)
        for (const auto& entry : set->entries())
        {
            if (entry.traits.isTransient())
                continue;
            auto& parameter = *entry.ranged;
            const auto child = stored.getChildWithProperty (idProperty, parameter.getParameterID());
            const float target = child.isValid() && child.hasProperty (valueProperty)
                                     ? normalise (entry, child[valueProperty])
                                     : parameter.getDefaultValue();
            if (differs (parameter.getValue(), target))
                parameter.setValueNotifyingHost (target);
        }
}

// The first match in attach order wins; with skipTransient the search goes on past a transient
// entry of that id. The pointer refers into the set's vector, so it must not be kept while
// parameters may still be added.
const ParamSet::Entry* ParamSetBackend::findEntry (const juce::String& id, bool skipTransient) const
{
    for (const auto* set : attached)
        for (const auto& entry : set->entries())
            if (entry.ranged->getParameterID() == id && ! (skipTransient && entry.traits.isTransient()))
                return &entry;
    return nullptr;
}

juce::RangedAudioParameter* ParamSetBackend::find (const juce::String& id)
{
    const auto* entry = findEntry (id, false);
    return entry != nullptr ? entry->ranged : nullptr;
}

// True means that a non-transient entry was found, even if it already held the value and the host
// was not notified.
bool ParamSetBackend::set (const juce::String& id, const juce::var& stored)
{
    const auto* entry = findEntry (id, true);
    if (entry == nullptr)
        return false;
    const float target = normalise (*entry, stored);
    if (differs (entry->ranged->getValue(), target))
        entry->ranged->setValueNotifyingHost (target);
    return true;
}

// Goes through normalise and back, so the result is the plain value the parameter would take: the
// text of the third choice gives 2. An unknown id has no range or choices, so its value is only
// read as a number.
float ParamSetBackend::plainValueOf (const juce::String& id, const juce::var& stored)
{
    if (const auto* entry = findEntry (id, false))
        return entry->ranged->convertFrom0to1 (normalise (*entry, stored));
    return (float) (double) stored;
}

void ParamSetBackend::forEach (const std::function<void (juce::RangedAudioParameter&, std::optional<Traits>,
                                                          std::optional<float>)>& callback)
{
    for (const auto* set : attached)
        for (const auto& entry : set->entries())
            callback (*entry.ranged, entry.traits, entry.factoryDefault);
}
} // namespace halvek::detail
