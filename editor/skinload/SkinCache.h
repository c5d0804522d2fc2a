// One load per skin path and stamp for the whole process, shared by every editor: each load runs
// on a detached thread of its own (read, then decode the art of the first page and of the page
// to be shown) and hands its result over through a shared future. Nothing here blocks the caller
// on a load. The cache keeps no skin alive by itself.
#pragma once

#include "editor/skinload/SkinDocument.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace halvek::drums::skin
{
class SkinCache
{
public:
    struct Entry
    {
        std::string path;
        std::string stamp;
        std::shared_future<SkinLoad> result;
    };

    static SkinCache& instance();

    // The entry of a load of this path at its current stamp, started now or earlier.
    std::shared_ptr<Entry> get (const std::string& path, const std::string& page);

    // Starts a detached thread that decodes the art, then clears the flag (counted as running).
    void warmInBackground (std::shared_ptr<const SkinDocument> skin, std::vector<std::string> art,
                           std::shared_ptr<std::atomic<bool>> warming);

    // Loader and warm-up threads started and not finished yet.
    int running() const;

    // Times a skin was read or its art decoded on the message thread: must stay 0.
    static std::atomic<int> messageThreadWork;

    // Waits (up to 2 s) for the running threads, then forgets the entries.
    ~SkinCache();

private:
    SkinCache() = default;
    void finished();

    mutable std::mutex mutex;
    std::condition_variable idle;
    std::map<std::string, std::weak_ptr<Entry>> entries;
    int runningThreads = 0;
};

// The pages to warm: the skin's first page and the given one when not empty.
std::vector<std::string> pagesToWarm (const SkinDocument& skin, const std::string& page);
} // namespace halvek::drums::skin
