// The measured-kits registry: a reference count per key under one process-wide mutex.
#include "host/measure/MeasuredKits.h"

#include <map>
#include <mutex>

namespace halvek::drums
{
namespace
{
struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::int32_t> counts;
};

// The registry is built on the first call, which the language makes thread-safe, so it does not
// depend on the initialization order of other statics.
Registry& measuredKits()
{
    static Registry registry;
    return registry;
}
} // namespace

std::string measureCacheKey (const std::string& kitPath, std::int64_t modified, std::int32_t preloadFrames)
{
    return kitPath + "|" + std::to_string (modified) + "|" + std::to_string (preloadFrames);
}

bool measuredKitsContain (const std::string& key)
{
    auto& registry = measuredKits();
    const std::lock_guard lock (registry.mutex);
    // Tests presence without inserting; indexing the map would leave a zero count that reads as
    // measured.
    return registry.counts.count (key) != 0;
}

MeasuredMark::MeasuredMark (std::string key) : markKey (std::move (key))
{
    auto& registry = measuredKits();
    const std::lock_guard lock (registry.mutex);
    // A new key starts at zero, so its first mark makes it 1.
    ++registry.counts[markKey];
}

MeasuredMark::~MeasuredMark()
{
    auto& registry = measuredKits();
    const std::lock_guard lock (registry.mutex);
    // The key is erased with its last mark, since lookups test presence and not the number. Of two
    // marks, the first to go leaves 1.
    if (const auto it = registry.counts.find (markKey); it != registry.counts.end())
        if (--it->second <= 0)
            registry.counts.erase (it);
}
} // namespace halvek::drums
