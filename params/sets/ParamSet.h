// The instrument's record of the parameters it gave to one processor: for each, in creation order,
// its kind, traits and factory default, which the state needs to save, restore, reset and undo it.
#pragma once

#include "core/state/Traits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace halvek
{
class ParamSet
{
public:
    // How the backend stores a value: a choice by its text, everything else by its plain value.
    enum class Kind : int
    {
        Float = 0,
        Bool = 1,
        Choice = 2,
    };

    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr; // owned by the processor or a group
        Kind kind = Kind::Float;
        Traits traits;
        float factoryDefault = 0.0f; // normalised
        juce::RangedAudioParameter* ranged = nullptr;
    };

    // Builds one platform parameter group; when it ends (destruction or end()) the group, even an
    // empty one, joins its parent group or, at the top, the owner processor.
    class Group
    {
    public:
        Group (Group&& other) noexcept = default;
        Group& operator= (Group&&) = delete;
        ~Group() { end(); }

        template <typename T>
        T* add (std::unique_ptr<T> parameter, std::optional<Traits> traits = std::nullopt)
        {
            auto* raw = parameter.get();
            set->record (*raw, traits);
            platformGroup->addChild (std::move (parameter));
            return raw;
        }

        // A group nested in this one; end it before this group ends.
        Group group (const juce::String& id, const juce::String& name);

        void end();

    private:
        friend class ParamSet;
        Group (ParamSet& set, juce::AudioProcessorParameterGroup* parent, const juce::String& id, const juce::String& name);

        ParamSet* set;
        juce::AudioProcessorParameterGroup* parent;
        std::unique_ptr<juce::AudioProcessorParameterGroup> platformGroup;
    };

    explicit ParamSet (juce::AudioProcessor& owner, juce::Identifier treeType = "PARAMS");

    ParamSet (const ParamSet&) = delete;
    ParamSet& operator= (const ParamSet&) = delete;

    // Records the parameter and hands it to the owner's top-level parameter list.
    template <typename T>
    T* add (std::unique_ptr<T> parameter, std::optional<Traits> traits = std::nullopt)
    {
        auto* raw = parameter.get();
        record (*raw, traits);
        owner.addParameter (parameter.release());
        return raw;
    }

    Group group (const juce::String& id, const juce::String& name);

    // The first entry whose identifier equals id exactly; null when none.
    juce::RangedAudioParameter* find (juce::StringRef id) const;

    const std::vector<Entry>& entries() const { return recorded; }
    const juce::Identifier& treeType() const { return type; }
    juce::AudioProcessor& getOwner() const { return owner; }

private:
    // Traits: the given ones, else the parameter's declared ones, else those of an unlisted id.
    // Factory default and kind come from what the parameter is (a WithFactory type or not).
    void record (juce::RangedAudioParameter& parameter, std::optional<Traits> traits);

    juce::AudioProcessor& owner;
    juce::Identifier type;
    std::vector<Entry> recorded;
};
} // namespace halvek
