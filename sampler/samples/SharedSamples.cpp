// The process-wide sharing of decoded samples.
#include "sampler/samples/SharedSamples.h"

namespace halvek::sampler
{
// Keeps one entry per key with a weak pointer to its sample, so requests share data that someone
// still holds while the map alone does not keep it alive. The map's mutex covers only finding or
// adding the entry; the factory runs under that entry's loadMutex, so other keys are not held up
// by it.
std::shared_ptr<const SampleData> SharedSamples::get (const std::string& key, const Factory& factory)
{
    std::shared_ptr<Entry> entry;
    {
        const std::lock_guard lock (mutex);
        auto& slot = entries[key];
        if (slot == nullptr)
            slot = std::make_shared<Entry>();
        entry = slot;
    }

    // A second request for the same key waits here, then finds the first one's sample if it is
    // still held.
    const std::lock_guard load (entry->loadMutex);
    {
        const std::lock_guard state (entry->stateMutex);
        if (auto alive = entry->data.lock())
            return alive;
    }
    // If the factory throws, the entry keeps its expired pointer and the next request calls its
    // own factory.
    auto made = factory();
    const std::lock_guard state (entry->stateMutex);
    entry->data = made;
    return made;
}

void SharedSamples::purgeUnused()
{
    const std::unique_lock lock (mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    std::erase_if (entries,
                   [] (const auto& item)
                   {
                       // A request in flight holds its own reference to the entry.
                       if (item.second.use_count() > 1)
                           return false;
                       const std::lock_guard state (item.second->stateMutex);
                       return item.second->data.expired();
                   });
}

std::size_t SharedSamples::entryCount()
{
    const std::lock_guard lock (mutex);
    return entries.size();
}
} // namespace halvek::sampler
