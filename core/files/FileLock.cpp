// Record locks of POSIX belong to the whole process (and closing any handle of the lock file drops
// them all), so threads of one process are kept apart by a mutex per file before the
// inter-process lock is taken.
#include "core/files/FileLock.h"

#include <chrono>
#include <map>
#include <unistd.h>

namespace halvek
{
namespace
{
std::shared_ptr<std::timed_mutex> mutexFor (const juce::String& name)
{
    static std::mutex registryMutex;
    static std::map<juce::String, std::weak_ptr<std::timed_mutex>> registry;

    const std::lock_guard lock (registryMutex);
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase (it) : std::next (it);

    auto& slot = registry[name];
    auto mutex = slot.lock();
    if (mutex == nullptr)
    {
        mutex = std::make_shared<std::timed_mutex>();
        slot = mutex;
    }
    return mutex;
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

    inProcess = mutexFor (name);
    inProcessHeld = std::unique_lock (*inProcess, std::defer_lock);
    if (timeoutMs < 0)
        inProcessHeld.lock();
    else if (! inProcessHeld.try_lock_for (std::chrono::milliseconds (timeoutMs)))
        return;

    int remaining = -1;
    if (timeoutMs >= 0)
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds> (
            std::chrono::steady_clock::now() - start);
        remaining = std::max (0, timeoutMs - (int) spent.count());
    }

    acrossProcesses = std::make_unique<juce::InterProcessLock> (name);
    locked = acrossProcesses->enter (remaining);
    if (! locked)
        inProcessHeld.unlock();
}

FileLock::~FileLock()
{
    if (locked)
        acrossProcesses->exit();
}
} // namespace halvek
