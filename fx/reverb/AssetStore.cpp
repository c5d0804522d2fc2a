// Asset entries by id and the lazily filled decode cache.
#include "fx/reverb/AssetStore.h"

namespace halvek::drums
{
std::string AssetStore::add (const std::string& id, const juce::String& name, const juce::MemoryBlock& data)
{
    std::string key = id;
    // Tries "a", then "a-2", then "a-3" until a key is free or already holds these bytes. Since
    // entries stay for good, adding the same colliding bytes again ends at the same key.
    for (int suffix = 2;; ++suffix)
    {
        const auto found = entries.find (key);
        if (found == entries.end())
        {
            entries.emplace (key, Entry{name, data});
            return key;
        }
        // Only the bytes are compared: a second file with equal content keeps the name stored
        // first.
        if (found->second.data == data)
            return key;
        key = id + "-" + std::to_string (suffix);
    }
}

const AssetStore::Entry* AssetStore::entry (const std::string& id) const
{
    const auto found = entries.find (id);
    return found == entries.end() ? nullptr : &found->second;
}

std::shared_ptr<const fx::AudioAsset> AssetStore::asset (const std::string& id, double sampleRate)
{
    const auto found = entries.find (id);
    if (found == entries.end())
        return nullptr;
    // Unknown ids have returned by now, so they add no slot. A failed decode leaves a null slot
    // behind, which cachedCount() skips.
    auto& slot = cache[{id, sampleRate}];
    if (slot == nullptr)
        slot = fx::loadAudioAsset (found->second.data, sampleRate);
    return slot;
}

std::size_t AssetStore::cachedCount() const
{
    std::size_t count = 0;
    for (const auto& [key, value] : cache)
        if (value != nullptr)
            ++count;
    return count;
}
} // namespace halvek::drums
