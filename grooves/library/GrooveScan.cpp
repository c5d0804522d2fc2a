// Starting scans on the background pool and taking their results.
#include "grooves/library/GrooveScan.h"

#include "core/threads/BackgroundPool.h"

namespace halvek::drums
{
// Runs groove folder scans on the background pool and keeps a finished result until it is
// collected. ask notes the request and sets running under the lock, then queues a job that stores
// its result with the request it answers; take hands that result out once, for exactly that
// request. The object must be owned by a shared_ptr, since the job holds one to outlive its asker.
bool GrooveScan::ask (const std::string& folder, int generation, std::uint64_t fingerprint,
                      const juce::File& userFolder, std::vector<juce::File> links)
{
    const auto now = clock ? clock() : juce::Time::getMillisecondCounter();
    Request request{folder, generation, fingerprint};
    {
        std::lock_guard guard (lock);
        // Unsigned subtraction stays right when the counter wraps: now 100 after lastTime
        // 4294967000 gives 396, still under repeatMs.
        if (running || (last == request && now - lastTime < repeatMs))
            return false;
        running = true;
        last = request;
        lastTime = now;
    }
    started.fetch_add (1, std::memory_order_relaxed);
    if (pool == nullptr)
        pool = backgroundPool();
    pool->addJob (
        [self = shared_from_this(), request, userFolder, links = std::move (links)]
        {
            // Scanned without the lock, so busy and take need not wait for the disk.
            auto scanned = scanGrooves (request.folder, userFolder, links, &self->listed);
            std::lock_guard guard (self->lock);
            self->resultFor = request;
            self->result = std::move (scanned);
            self->running = false;
        });
    return true;
}

std::optional<GrooveScanResult> GrooveScan::take (const std::string& folder, int generation,
                                                  std::uint64_t fingerprint)
{
    std::lock_guard guard (lock);
    if (!result.has_value() || !(resultFor == Request{folder, generation, fingerprint}))
        return std::nullopt;
    auto taken = std::move (result);
    // A moved-from optional still has a value; without the reset a second take would return an
    // emptied result.
    result.reset();
    return taken;
}

bool GrooveScan::busy() const
{
    std::lock_guard guard (lock);
    return running;
}
} // namespace halvek::drums
