// Engine settings and the process-wide reload queue: a changed preload or voice limit unloads the
// kit and queues its reload; the queue reloads one instance at a time. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "processor/drum/TickClock.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums
{
// One queue, shared by the processors of the process, spaces out their reloads:
// applyEngineSettings unloads a kit and queues its path, and startQueuedReload later hands the
// front entry to that processor's kit host. Entries are plain pointers, so a processor must leave
// the queue before it is destroyed.
ReloadQueue& reloadQueue()
{
    static ReloadQueue queue;
    return queue;
}

// Zero or less gives 0. Log distance puts 48000 (about 15.55) at 65536, though 32768 is nearer in
// plain frames.
std::int32_t DrumProcessor::preloadFramesFor (int setting) noexcept
{
    if (setting <= 0)
        return 0;
    // The size nearest in log2 distance; a tie keeps the smaller one.
    const double bits = std::log2 ((double)setting);
    std::int32_t chosen = 16384;
    for (const std::int32_t larger : {32768, 65536})
        if (std::abs (bits - std::log2 ((double)larger)) < std::abs (bits - std::log2 ((double)chosen)))
            chosen = larger;
    return chosen;
}

// The setting is an index, clamped at both ends: -1 gives 64, 5 gives 256.
std::int32_t DrumProcessor::voiceLimitFor (int setting) noexcept
{
    static constexpr std::int32_t limits[] = {64, 128, 256};
    return limits[std::clamp (setting, 0, 2)];
}

void DrumProcessor::applyEngineSettings()
{
    const KitHost::EngineSettings next{preloadFramesFor (state_.defaultPreloadFrames.get()),
                                       voiceLimitFor (state_.voiceLimit.get()), product_.naturalPitch};
    if (kitHost_.engineSettings() == next)
        return;
    kitHost_.setSettings (next);
    kitHost_.unpark();

    // The path is copied before the unload below; a load still under way counts by its requested
    // path, or else by the settings' path.
    std::string path;
    if (const auto* kit = kitHost_.current())
        path = kit->path;
    else if (kitHost_.status.load() == KitHost::loadingKit)
        path = !requestedPath.empty() ? requestedPath : state_.kitPath.get().toStdString();
    if (path.empty())
        return;
    kitHost_.unload();
    // With no current kit, this status lets a further settings change find a path again.
    kitHost_.status.store (KitHost::loadingKit);
    queueReload (reloadQueue(), *this, std::move (path));
}

std::size_t DrumProcessor::removeFromReloadQueue (ReloadQueue& queue, const DrumProcessor& processor)
{
    auto& entries = queue.entries;
    const auto kept = std::remove_if (entries.begin(), entries.end(),
                                      [&] (const auto& e) { return e.first == &processor; });
    // Counted before the erase, which invalidates the iterator.
    const auto removed = (std::size_t)std::distance (kept, entries.end());
    entries.erase (kept, entries.end());
    return removed;
}

void DrumProcessor::leaveReloadQueue (ReloadQueue& queue, DrumProcessor& processor)
{
    removeFromReloadQueue (queue, processor);
    // A processor that goes must not stay the one whose reload the queue waits for.
    if (queue.loading == &processor)
        queue.loading = nullptr;
}

void DrumProcessor::queueReload (ReloadQueue& queue, DrumProcessor& processor, std::string path)
{
    // Leaving first keeps one entry per processor, with its newest path, at the back.
    leaveReloadQueue (queue, processor);
    queue.entries.emplace_back (&processor, std::move (path));
    // Each request restarts the settling time for the whole queue.
    queue.lastRequestMs = tickClock::nowMs();
    processor.wakeTick();
}

void DrumProcessor::startQueuedReload (ReloadQueue& queue)
{
    if (queue.loading != nullptr && queue.loading->kitBusy())
        return;
    queue.loading = nullptr;
    if (queue.entries.empty() || tickClock::nowMs() - queue.lastRequestMs < ReloadQueue::settleMs)
        return;
    // Moved out first, because the erase destroys the front entry.
    auto [processor, path] = std::move (queue.entries.front());
    queue.entries.erase (queue.entries.begin());
    queue.loading = processor;
    processor->kitHost_.load (path, processor->loadRate());
}
} // namespace halvek::drums
