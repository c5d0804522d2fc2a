// The process-wide sharing of decoded samples.
#include "sampler/samples/SharedSamples.h"

namespace halvek::sampler
{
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

    const std::lock_guard load (entry->loadMutex);
    {
        const std::lock_guard state (entry->stateMutex);
        if (auto alive = entry->data.lock())
            return alive;
    }
    auto made = factory();
    const std::lock_guard state (entry->stateMutex);
    entry->data = made;
    return made;
}
} // namespace halvek::sampler
