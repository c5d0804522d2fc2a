// The kit surface's state-id layer: the display name, current value and undoable write of every
// state id, and the parsed address of mixer ids whose channel the loaded kit has. It keeps no
// state of its own: every call reads the current kit, hosts and tweaks. Message thread only.
#pragma once

#include "params/ids/InsertCatalogueView.h"
#include "params/ids/MixerIds.h"
#include "params/ids/TargetIds.h"
#include "params/stateids/CurrentKitSource.h"
#include "params/stateids/InsertChainStore.h"
#include "params/stateids/MixerValueStore.h"
#include "params/stateids/MixerValueText.h"
#include "params/stateids/TweakStore.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums
{
class StateIds
{
public:
    /** The stores the layer reaches; each may be null. */
    struct Stores
    {
        CurrentKitSource* kitHost = nullptr;
        InsertChainStore* insertHost = nullptr;
        TweakStore* tweaks = nullptr;
        MixerValueStore* mixerHost = nullptr;
    };

    StateIds() = default;
    virtual ~StateIds() = default;

    StateIds (const StateIds&) = delete;
    StateIds& operator= (const StateIds&) = delete;

    void attach (const Stores& newStores) { stores = newStores; }
    const Stores& attached() const { return stores; }

    /** The kit's "readOffsetDb" by return id; replaced whole when a kit description is applied. */
    std::map<std::string, float> returnReadOffsets;

    /** What the insert catalogue says about insert kinds; empty functions know no kind. */
    InsertCatalogueView insertCatalogue;

    // The four questions about a state id.
    std::optional<mixer::ParameterAddress> mixerAddress (std::string_view id) const;
    std::string stateName (std::string_view id) const;
    float stateValue (std::string_view id) const;
    /** Where stateValue reads an id from, for a reader that asks about the same id again and
        again: a mixer address of the linked kit's channels, or a tweak target of the current kit;
        neither for other ids (aliases, inserts), which are read by id. While linkedMixerKit() and
        currentKit() stay the same, valueAt of the source is stateValue of the id. */
    struct ValueSource
    {
        std::optional<mixer::ParameterAddress> mixer;
        std::optional<TargetAddress> target;
    };
    ValueSource valueSource (std::string_view id) const;
    float valueAt (const ValueSource& source, std::string_view id) const;
    const sampler::KitDescription* linkedMixerKit() const;
    void setStateValue (std::string_view id, float value);

    /** The insert branch of setStateValue. */
    void setInsertParameter (std::string_view id, float value);

    /** The text of a plain mixer value with the current read offsets and output names. */
    juce::String formatMixerValue (const mixer::ParameterAddress& address, float value) const;
    MixerTextContext mixerTextContext (const mixer::ParameterAddress& address) const;

    // Lookups of insert ids and names over the attached stores.
    const sampler::KitDescription* currentKit() const;
    const InsertChains* insertChains() const;
    std::string insertTypeAt (std::string_view channel, int slot) const;
    float insertParameterValue (std::string_view id) const;
    std::string resolveAlias (std::string_view id) const;
    std::string parameterDisplayName (std::string_view word) const;
    std::string returnName (std::string_view returnId) const;
    std::string insertParameterName (std::string_view id, std::string_view word) const;
    std::optional<float> kitChainValue (std::string_view channel, int slot,
                                        const std::string& parameter) const;

private:
    float targetValue (std::string_view id) const;
    float targetValueAt (const sampler::KitDescription* kit, const TargetAddress& target) const;
    // The value of an id whose alias is already resolved.
    float resolvedValue (std::string_view resolved) const;
    void setTargetValue (std::string_view id, float value);

    Stores stores;
};
} // namespace halvek::drums
