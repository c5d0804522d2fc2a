// Capture of the preset part of the state.
#include "presets/PresetCapture.h"

#include "presets/ShortestFloat.h"

namespace halvek
{
// Builds a detached tree of the preset-flagged fields and parameters, both read under one lock so
// that they belong to the same moment. The result serves for saving and as the reference for the
// modified check, so equal states have to give equal trees.
juce::ValueTree captureStateTree (const State& state)
{
    const juce::ScopedLock sl (state.getLock());
    juce::ValueTree element (state.presetType());
    element.setProperty ("schemaVersion", state.getSchemaVersion(), nullptr);

    juce::ValueTree fields ("FIELDS");
    for (const auto& field : state.declaredFields())
        if (field.traits.inPresets)
            fields.setProperty (field.id, state.getValue (field.id, field.traits, field.defaultValue),
                                nullptr);

    juce::ValueTree params ("PARAMS");
    if (auto* backend = state.parameterBackend())
    {
        const auto snapshot = backend->snapshot();
        for (const auto& child : snapshot)
        {
            // The flag is looked up by the parameter's id; parameters outside presets never reach
            // the tree.
            if (!state.traitsOf (child["id"].toString()).inPresets)
                continue;
            // The copy has no parent, so it can be appended here, and rewriting its value leaves
            // the snapshot alone.
            auto copy = child.createCopy();
            // A double is replaced by its short text form when there is one, otherwise it stays a
            // double. Values of other types pass unchanged.
            if (copy["value"].isDouble())
                if (const auto text = shortestFloat ((double)copy["value"]))
                    copy.setProperty ("value", *text, nullptr);
            params.appendChild (copy, nullptr);
        }
    }
    element.appendChild (fields, nullptr);
    element.appendChild (params, nullptr);
    return element;
}
} // namespace halvek
