// Decoded samples shared across pools in one process (several instances, or a kit loaded again),
// keyed by the file's identity and the pool's settings. Concurrent requests for one key decode once.
#pragma once

#include "sampler/samples/SampleData.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace halvek::sampler
{
class SharedSamples
{
public:
    struct Entry
    {
        std::mutex loadMutex;  // held for the whole decode
        std::mutex stateMutex; // guards `data`
        std::weak_ptr<const SampleData> data;
    };

    using Factory = std::function<std::shared_ptr<const SampleData>()>;

    // The live shared sample of the key, or the factory's result (kept weakly). The data lives
    // while any view or pool holds it.
    std::shared_ptr<const SampleData> get (const std::string& key, const Factory& factory);

    // Message thread housekeeping: drops the entries whose data is gone and that no request is
    // using. Only tries the lock, so it never waits for a loading thread; busy means skipped.
    void purgeUnused();

    std::size_t entryCount();

private:
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Entry>> entries;
};
} // namespace halvek::sampler
