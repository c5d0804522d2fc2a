// The process-wide skin cache and its loader and warm-up threads.
#include "editor/skinload/SkinCache.h"

#include "core/memory/LargeBlocks.h"
#include "editor/skinload/SkinStamp.h"

#include <juce_events/juce_events.h>

#include <system_error>
#include <thread>

namespace halvek::drums::skin
{
// Loads skins on detached threads and shares each load through a future. get() looks for a live
// entry with the current stamp; failing that, it registers a new one and starts a thread that runs
// readAndWarm and fulfils the promise, while warmInBackground decodes further art in the same
// manner. The mutex guards the entry map and runningThreads, and each raise of that count needs
// exactly one finished() call, because the destructor waits for zero.
std::atomic<int> SkinCache::messageThreadWork{0};

namespace
{
void noteThread()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        juce::MessageManager::existsAndIsCurrentThread())
        ++SkinCache::messageThreadWork;
}

SkinLoad readAndWarm (const std::string& path, const std::string& page)
{
    noteThread();
    auto result = skinFormat().read (juce::File (path));
    // Keeps the promise that a finished load has a skin, and lets the decoding below go without a
    // null check.
    if (result.skin == nullptr)
        result.skin = emptySkin();
    result.skin->decodeArt (result.skin->undecodedArt (pagesToWarm (*result.skin, page)));
    // The decoders' working buffers, freed on the workers, would otherwise stay resident.
    returnFreeMemory();
    return result;
}

template <typename Body>
void startDetached (Body body)
{
    try
    {
        std::thread (std::move (body)).detach();
    }
    catch (const std::system_error&)
    {
        throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again),
                                 "thread constructor failed");
    }
}
} // namespace

std::vector<std::string> pagesToWarm (const SkinDocument& skin, const std::string& page)
{
    std::vector<std::string> pages;
    if (const auto ids = skin.pageIds(); ! ids.empty())
        pages.push_back (ids.front());
    if (! page.empty())
        pages.push_back (page);
    return pages;
}

SkinCache& SkinCache::instance()
{
    static SkinCache cache;
    return cache;
}

SkinCache::~SkinCache()
{
    std::unique_lock lock (mutex);
    // The wait gives up the mutex while it sleeps, so finished() can take it and lower the count.
    idle.wait_for (lock, std::chrono::seconds (2), [this] { return runningThreads == 0; });
    entries.clear();
}

int SkinCache::running() const
{
    const std::lock_guard lock (mutex);
    return runningThreads;
}

void SkinCache::finished()
{
    const std::lock_guard lock (mutex);
    --runningThreads;
    // Notified with the lock held, so a waiting destructor cannot leave its wait and destroy the
    // condition variable before this call returns.
    idle.notify_all();
}

std::shared_ptr<SkinCache::Entry> SkinCache::get (const std::string& path, const std::string& page)
{
    // Taken before the lock, so other callers do not wait on the work of making a stamp.
    const auto stamp = skinStamp (path);
    std::unique_lock lock (mutex);
    // An entry expires when its last user lets go; its leftover map slot is swept here on the next
    // call.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expired() ? entries.erase (it) : std::next (it);
    if (const auto found = entries.find (path); found != entries.end())
        if (auto entry = found->second.lock(); entry != nullptr && entry->stamp == stamp)
            return entry;

    auto promise = std::make_shared<std::promise<SkinLoad>>();
    auto entry = std::make_shared<Entry> (Entry{path, stamp, promise->get_future().share()});
    // Registered before the lock is released, so a second caller with the same path and stamp
    // joins this load instead of starting another. For a new stamp this replaces the slot, while
    // holders of the old entry keep their result.
    entries[path] = entry;
    ++runningThreads;
    lock.unlock();

    try
    {
        startDetached ([this, path, page, promise]() mutable
                       {
                           try
                           {
                               promise->set_value (readAndWarm (path, page));
                           }
                           catch (...)
                           {
                               // A failure becomes a value too, so those waiting on the future get
                               // an empty skin and a message, not an exception.
                               promise->set_value ({emptySkin(), {"skin: could not be read"}});
                           }
                           promise.reset();
                           finished();
                       });
    }
    catch (...)
    {
        // No thread started, so the count raised above is taken back here.
        finished();
        throw;
    }
    return entry;
}

void SkinCache::warmInBackground (std::shared_ptr<const SkinDocument> skin, std::vector<std::string> art,
                                  std::shared_ptr<std::atomic<bool>> warming)
{
    {
        const std::lock_guard lock (mutex);
        ++runningThreads;
    }
    try
    {
        startDetached ([this, skin = std::move (skin), art = std::move (art), warming]() mutable
                       {
                           noteThread();
                           try
                           {
                               skin->decodeArt (art);
                           }
                           catch (...)
                           {
                           }
                           art.clear();
                           // Let go before returnFreeMemory, so that if this was the last holder
                           // the skin's memory is already freed by then.
                           skin.reset();
                           returnFreeMemory();
                           *warming = false;
                           finished();
                       });
    }
    catch (...)
    {
        *warming = false;
        // The thread never ran, so its closing steps, clearing the flag and lowering the count,
        // are done here.
        finished();
        throw;
    }
}
} // namespace halvek::drums::skin
