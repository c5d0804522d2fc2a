// The processor's audio files kept as bytes under content ids, and their decoded forms cached per
// (id, playback rate) and shared by every insert that uses them. Message thread only; no lock.
#pragma once

#include "fx/reverb/AudioAssetLoading.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace halvek::drums
{
class AssetStore
{
public:
    struct Entry
    {
        juce::String name;      // the file name shown to the user
        juce::MemoryBlock data; // the file's bytes as read
    };

    // Adds `data` under `id` and answers the id it is kept under: equal bytes already there reuse
    // their entry; different bytes under the same id (a hash collision) take the id with "-2",
    // "-3", … appended. Entries are never replaced or removed.
    std::string add (const std::string& id, const juce::String& name, const juce::MemoryBlock& data);

    const Entry* entry (const std::string& id) const;

    // The entry decoded at `sampleRate`, decoded on first request and then shared; null for an
    // unknown id or bytes that do not decode (tried again on the next request).
    std::shared_ptr<const fx::AudioAsset> asset (const std::string& id, double sampleRate);

    std::size_t cachedCount() const;

private:
    std::map<std::string, Entry> entries;
    std::map<std::pair<std::string, double>, std::shared_ptr<const fx::AudioAsset>> cache;
};
} // namespace halvek::drums
