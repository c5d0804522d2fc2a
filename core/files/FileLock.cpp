// Record locks of POSIX belong to the whole process (and closing any handle of the lock file drops
// them all), so threads of one process are kept apart by a flag per file before the
// inter-process lock is taken.
#include "core/files/FileLock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unistd.h>

namespace halvek
{
// A flag and a condition rather than a timed mutex: waiting with a time-out then stays within
// calls that the thread sanitizer knows.
struct FileLock::InProcess
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

namespace
{
std::shared_ptr<FileLock::InProcess> inProcessFor (const juce::String& name)
{
    static std::mutex registryMutex;
    static std::map<juce::String, std::weak_ptr<FileLock::InProcess>> registry;

    const std::lock_guard lock (registryMutex);
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase (it) : std::next (it);

    auto& slot = registry[name];
    auto shared = slot.lock();
    if (shared == nullptr)
    {
        shared = std::make_shared<FileLock::InProcess>();
        slot = shared;
    }
    return shared;
}
} // namespace

juce::String FileLock::lockNameFor (const juce::File& file)
{
    // The user id keeps users apart in the shared lock folder; the hash keeps the name short.
    return "halvek-" + juce::String ((int) ::getuid()) + "-"
           + juce::String::toHexString (file.getFullPathName().hashCode64());
}

FileLock::FileLock (const juce::File& file, int timeoutMs)
{
    const auto name = lockNameFor (file);
    const auto start = std::chrono::steady_clock::now();

    inProcess = inProcessFor (name);
    {
        std::unique_lock lock (inProcess->mutex);
        const auto free = [this] { return ! inProcess->held; };
        if (timeoutMs < 0)
            inProcess->released.wait (lock, free);
        else if (! inProcess->released.wait_for (lock, std::chrono::milliseconds (timeoutMs), free))
            return;
        inProcess->held = true;
        inProcessHeld = true;
    }

    int remaining = -1;
    if (timeoutMs >= 0)
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds> (
            std::chrono::steady_clock::now() - start);
        remaining = std::max (0, timeoutMs - (int) spent.count());
    }

    acrossProcesses = std::make_unique<juce::InterProcessLock> (name);
    locked = acrossProcesses->enter (remaining);
}

FileLock::~FileLock()
{
    if (locked)
        acrossProcesses->exit();
    if (inProcessHeld)
    {
        {
            const std::lock_guard lock (inProcess->mutex);
            inProcess->held = false;
        }
        inProcess->released.notify_all();
    }
}
} // namespace halvek
