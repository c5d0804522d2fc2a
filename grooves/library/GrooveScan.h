// Background scans of the groove library: at most one running per scan object, identical
// requests at most once a second, the result handed over by value under the lock. Shared by the
// kit surface and its running job, whichever lives longer.
#pragma once

#include "grooves/library/GrooveScanResult.h"

#include "core/threads/BackgroundPool.h"

#include <memory>
#include <mutex>
#include <optional>

namespace halvek::drums
{
class GrooveScan : public std::enable_shared_from_this<GrooveScan>
{
public:
    static constexpr std::uint32_t repeatMs = 1000;

    // Message thread. Starts a scan on the background pool unless one runs or the same request
    // was made less than repeatMs ago; answers whether it started one.
    bool ask (const std::string& folder, int generation, std::uint64_t fingerprint,
              const juce::File& userFolder, std::vector<juce::File> links);

    // Message thread. The ready result when it belongs to exactly these values.
    std::optional<GrooveScanResult> take (const std::string& folder, int generation,
                                          std::uint64_t fingerprint);

    bool busy() const;
    // Files listed by scans so far; rises while a scan runs.
    int progress() const { return listed.load (std::memory_order_relaxed); }
    int scansStarted() const { return started.load (std::memory_order_relaxed); }

    // The millisecond clock; tests install their own.
    std::function<std::uint32_t()> clock;

private:
    struct Request
    {
        std::string folder;
        int generation = -1;
        std::uint64_t fingerprint = 0;
        bool operator== (const Request&) const = default;
    };

    // Held while the scan object lives, so that a queued job is not dropped with the pool.
    std::shared_ptr<BackgroundPool> pool;
    mutable std::mutex lock;
    bool running = false;
    std::optional<Request> last;
    std::uint32_t lastTime = 0;
    Request resultFor;
    std::optional<GrooveScanResult> result;
    std::atomic<int> listed{0};
    std::atomic<int> started{0};
};
} // namespace halvek::drums
