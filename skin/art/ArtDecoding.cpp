// Parallel decoding and release of skin artwork.
#include "skin/art/ArtDecoding.h"

#include "core/threads/ThreadClass.h"
#include "skin/art/DecodedArt.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace halvek::drums::skin
{
// Decodes the pixels of named skin images on several threads and drops pixels that are no longer
// wanted. predecodeVisible gathers the names its pages need, decodeArt turns names into pointers
// to entries, and decodeInParallel shares those entries out through one atomic counter. The
// pointers lead into skin.images, so the table must stay unchanged until the call returns.
// Releasing and selecting only try each entry's mutex; the waiting happens inside
// DecodedArt::image.
void releaseUnusedArt (const Skin& skin, const ArtNames& keep)
{
    for (const auto& [name, art] : skin.images)
    {
        if (keep.contains (name) || art.decoded == nullptr)
            continue;
        std::unique_lock lock (art.decoded->mutex, std::try_to_lock);
        if (! lock.owns_lock() || ! art.decoded->decoded)
            continue;
        // Pixels and flag change together under the lock. An image handed out earlier shares the
        // pixel data by reference count and stays valid. The reduction may stay as it is, because
        // the next decode sets it again.
        art.decoded->pixels = {};
        art.decoded->decoded = false;
    }
}

void predecodeVisible (const Skin& skin, const std::vector<std::string>& pageIds)
{
    ArtNames names;
    for (const auto& id : pageIds)
        names.merge (pageArt (skin, id));
    decodeArt (skin, names);
}

void decodeArt (const Skin& skin, const ArtNames& names)
{
    std::vector<const Art*> entries;
    for (const auto& name : names)
    {
        const auto found = skin.images.find (name);
        if (found == skin.images.end() || found->second.decoded == nullptr)
            continue;
        // A failed try means another thread holds the entry, perhaps decoding it. It is listed
        // too, so that image() waits on its mutex and the pixels are ready on return.
        std::unique_lock lock (found->second.decoded->mutex, std::try_to_lock);
        if (! lock.owns_lock() || ! found->second.decoded->decoded)
            entries.push_back (&found->second);
    }
    decodeInParallel (entries, true);
}

int artDecodeWorkers (std::size_t entries, unsigned cores)
{
    // hardware_concurrency may answer 0, and this test also keeps cores - 1 from wrapping round.
    // Ten entries on 8 cores give 7 workers, three entries give 3.
    if (cores < 2)
        return 0;
    return static_cast<int> (std::min<std::size_t> (entries, cores - 1));
}

void decodeInParallel (const std::vector<const Art*>& entries, bool utilityPriority)
{
    if (entries.empty())
        return;
    std::atomic<std::size_t> next { 0 };
    const auto work = [&entries, &next]
    {
        // fetch_add gives each index to one thread only; every thread stops at its first index
        // past the end.
        for (auto i = next.fetch_add (1); i < entries.size(); i = next.fetch_add (1))
            (void) DecodedArt::image (*entries[i]);
    };

    std::vector<std::thread> workers;
    const int count = artDecodeWorkers (entries.size(), std::thread::hardware_concurrency());
    try
    {
        for (int w = 0; w < count; ++w)
            workers.emplace_back ([&work, utilityPriority]
                                  {
                                      if (utilityPriority)
                                          applyThreadClass (ThreadClass::utility);
                                      work();
                                  });
    }
    catch (const std::system_error& failure)
    {
        // The workers already running share what is left; the error leaves once they are done.
        work();
        // Destroying a joinable thread ends the process, and the workers use this frame's locals,
        // so they are joined before the throw.
        for (auto& worker : workers)
            worker.join();
        throw std::system_error (failure.code(), "thread constructor failed");
    }
    // The calling thread takes entries as well, so with no workers at all the whole list is still
    // decoded here.
    work();
    for (auto& worker : workers)
        worker.join();
}
} // namespace halvek::drums::skin
