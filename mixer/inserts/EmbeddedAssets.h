// The "embeddedAssets" setting: the bytes of the audio files that inserts name by asset id, kept
// in the saved state and presets as {"id": {"name", "data"}}, the data in juce::MemoryBlock's
// base-64 text form. Message thread.
#pragma once

#include "core/state/Field.h"
#include "fx/reverb/AssetStore.h"
#include "mixer/inserts/InsertsText.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <set>
#include <string>

namespace halvek::drums
{
// Assets larger than this are not read from the setting.
inline constexpr std::size_t maxEmbeddedAssetBytes = 64u * 1024u * 1024u;

// The content id of bytes: their 64-bit FNV-1a in 16 hex digits, "-" and the byte count.
std::string assetContentId (const void* data, std::size_t size);

// Decodes "n.chars" (MemoryBlock's base-64 form); none when the count and the characters disagree,
// a character is outside the table, or n exceeds `limit`. Nothing is allocated before the count
// is checked against the text.
std::optional<juce::MemoryBlock> decodeAssetData (const juce::String& text,
                                                  std::size_t limit = maxEmbeddedAssetBytes);

// Adds every asset of the text whose id the store does not hold yet and whose bytes decode and
// match their id; answers how many were added. Entries are never replaced or removed.
int readEmbeddedAssets (const juce::String& text, AssetStore& store);

class EmbeddedAssets
{
public:
    // The ids that the insert sets of every slot name: each slot's "inserts" text, both setups of
    // each slot's "mix", and both setups of every kit in "otherMixes".
    static std::set<std::string> idsInUse (const State& state,
                                           const std::vector<juce::Identifier>& insertsFields,
                                           const std::vector<juce::Identifier>& mixFields,
                                           const std::vector<juce::Identifier>& otherMixesFields);

    // Rewrites the setting when the ids in use that the store holds changed.
    void store (const std::set<std::string>& idsInUse, const AssetStore& assets,
                Field<juce::String>& setting);

    std::set<std::string> lastStored;
    bool storing = false; // the setting's reader ignores changes while set
};
} // namespace halvek::drums
