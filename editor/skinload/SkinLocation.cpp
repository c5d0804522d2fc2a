// The skin location cache: kit path -> {kit facts, skin path}, refreshed when the kit file changes.
#include "editor/skinload/SkinLocation.h"

#include "core/files/FileFacts.h"
#include "core/threads/BackgroundPool.h"
#include "kit/container/FileOrEntry.h"

#include <juce_events/juce_events.h>

#include <map>
#include <mutex>
#include <set>

namespace halvek::drums
{
namespace
{
// Finds the skin file that belongs to a kit and remembers the answer per kit path. skinPathFor
// answers from the map while the kit's modification time and size match; otherwise it searches,
// through a pool job on the message thread and directly on other threads. A message-thread caller
// gets the job's result by asking again later. One mutex guards the map and the pending set, and
// the file search runs outside it.
struct Known
{
    std::int64_t modified = 0, size = 0;
    std::string skinPath;
};

struct LocationCache
{
    std::mutex mutex;
    std::map<std::string, Known> known;
    std::set<std::string> pending;
};

LocationCache& locations()
{
    static LocationCache cache;
    return cache;
}

bool taken (const juce::File& candidate)
{
    const auto path = candidate.getFullPathName().toStdString();
    // For a packed kit the first candidate lies inside the kit file, where only the second test
    // can find it.
    return candidate.existsAsFile() || fileOrEntryExists (path);
}
} // namespace

std::string findSkinFile (const std::string& kitPath)
{
    const juce::File kit (kitPath);
    // The order is the priority. For /kits/a.x these are /kits/a.x/skin/skin.json,
    // /kits/skin/skin.json and /kits/a_skin/skin.json.
    const juce::File candidates[] = {
        kit.getChildFile ("skin").getChildFile ("skin.json"),
        kit.getSiblingFile ("skin").getChildFile ("skin.json"),
        kit.getSiblingFile (kit.getFileNameWithoutExtension() + "_skin").getChildFile ("skin.json"),
    };
    for (const auto& candidate : candidates)
        if (taken (candidate))
            return candidate.getFullPathName().toStdString();
    return {};
}

std::string skinPathFor (const std::string& kitPath)
{
    bool settled = false;
    return skinPathFor (kitPath, settled);
}

std::string skinPathFor (const std::string& kitPath, bool& settled)
{
    settled = true;
    // Other paths get an empty, settled answer before they reach juce::File, which expects
    // absolute ones.
    if (kitPath.empty() || (kitPath[0] != '/' && kitPath[0] != '~'))
        return {};
    const auto facts = FileFacts::instance()->get (juce::File (kitPath));
    auto& cache = locations();
    std::unique_lock lock (cache.mutex);
    const auto found = cache.known.find (kitPath);
    // An empty skin path is a remembered answer as well, so a kit without a skin is not searched
    // for on every call.
    if (found != cache.known.end() && found->second.modified == facts.modified &&
        found->second.size == facts.size)
        return found->second.skinPath;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The job holds the pool: a pool whose last holder lets go drops its queued jobs.
        if (auto pool = backgroundPool(); cache.pending.insert (kitPath).second)
            pool->addJob (
                [kitPath, facts, pool]
                {
                    auto skin = findSkinFile (kitPath);
                    auto& c = locations();
                    const std::lock_guard guard (c.mutex);
                    // Stored with the facts taken before the search: if the kit changed meanwhile,
                    // the next call sees a mismatch and searches again.
                    c.known[kitPath] = {facts.modified, facts.size, std::move (skin)};
                    // Cleared under the same lock as the store, so whoever sees the lookup no
                    // longer pending also finds its result.
                    c.pending.erase (kitPath);
                });
        settled = false;
        // Until the job is done the caller gets the earlier path, which may be out of date, or an
        // empty one.
        return found != cache.known.end() ? found->second.skinPath : std::string();
    }

    // Two threads may search for the same kit at once; the later store simply overwrites the
    // earlier.
    lock.unlock();
    auto skin = findSkinFile (kitPath);
    lock.lock();
    cache.known[kitPath] = {facts.modified, facts.size, skin};
    return skin;
}

bool skinLookupPending (const std::string& kitPath)
{
    auto& cache = locations();
    const std::lock_guard lock (cache.mutex);
    return cache.pending.count (kitPath) > 0;
}
} // namespace halvek::drums
