// File facts: cached answers for ticks, disk answers elsewhere, and the refresh thread.
#include "core/files/FileFacts.h"

#include "core/threads/TickDepth.h"

#include <sys/stat.h>
#include <vector>

namespace halvek::drums
{
namespace
{
// Answers questions about files from a map of path to last-read facts, which a background thread
// brings up to date. Inside a tick, get() answers from the map; a miss, or a call outside a tick,
// goes through record(), which reads the disk, stores the answer and starts the thread if it is
// not running. Each pass of run() drops paths unused for too long and rereads the rest. The map is
// touched only under the member mutex, and the disk is read outside it. Pacers only choose how
// long run() waits between passes.
std::mutex instanceMutex;
std::weak_ptr<FileFacts> currentInstance;
} // namespace

FileFacts::FileFacts() : FileFacts (Options{}) {}

FileFacts::FileFacts (Options optionsIn) : juce::Thread ("File facts"), options (std::move (optionsIn))
{
    noteChange();
}

FileFacts::~FileFacts()
{
    // Until the thread has ended, however long a loaded machine takes: JUCE kills a thread that
    // outlasts a time limit, leaving it to run on in an object being destroyed.
    stopThread (-1);
    noteChange();
}

std::shared_ptr<FileFacts> FileFacts::instance()
{
    // Held while the cache is made too, so two first callers cannot end up with one each.
    const std::lock_guard lock (instanceMutex);
    auto facts = currentInstance.lock();
    if (facts == nullptr)
    {
        facts = std::make_shared<FileFacts>();
        currentInstance = facts;
    }
    return facts;
}

FileFacts::Facts FileFacts::readFromDisk (const juce::File& file)
{
    struct stat info = {};
    // Every failure of stat counts as missing, a denied folder or a link to nothing included.
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    Facts facts;
    facts.exists = true;
    facts.isDirectory = S_ISDIR (info.st_mode);
    // Whole milliseconds: 12 s and 345678901 ns become 12345.
    facts.modified = (std::int64_t)info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
    facts.size = facts.isDirectory ? 0 : (std::int64_t)info.st_size;
    return facts;
}

FileFacts::Facts FileFacts::readNow (const juce::File& file) const
{
    return options.readDisk ? options.readDisk (file) : readFromDisk (file);
}

std::uint32_t FileFacts::now() const
{
    return options.clock ? options.clock() : juce::Time::getMillisecondCounter();
}

FileFacts::Facts FileFacts::get (const juce::File& file)
{
    gets.fetch_add (1, std::memory_order_relaxed);
    if (tickDepth > 0)
    {
        const std::lock_guard lock (mutex);
        if (auto it = entries.find (file.getFullPathName()); it != entries.end())
        {
            it->second.lastUse = now();
            return it->second.facts;
        }
    }
    return record (file);
}

FileFacts::Facts FileFacts::record (const juce::File& file)
{
    const auto facts = readNow (file);
    {
        const std::lock_guard lock (mutex);
        const auto [it, added] = entries.try_emplace (file.getFullPathName());
        // A new entry starts with the facts of a missing file, so `added` is tested as well: a
        // first answer of "missing" is also a change.
        if (added || it->second.facts != facts)
            noteChange();
        it->second = Entry{facts, now()};
    }
    if (!isThreadRunning())
        startThread (juce::Thread::Priority::low);
    return facts;
}

void FileFacts::forget (const juce::File& file)
{
    const std::lock_guard lock (mutex);
    if (auto it = entries.find (file.getFullPathName()); it != entries.end() && it->second.facts != Facts{})
    {
        it->second.facts = Facts{};
        noteChange();
    }
}

void FileFacts::forgetDeleted (const juce::File& file)
{
    // Declared outside the lock's scope: should this become the last reference, the destructor,
    // which waits for the thread, runs after instanceMutex is released.
    std::shared_ptr<FileFacts> facts;
    {
        const std::lock_guard lock (instanceMutex);
        facts = currentInstance.lock();
    }
    if (facts != nullptr)
        facts->forget (file);
}

std::int64_t FileFacts::of (const std::string& path)
{
    const auto text = juce::String::fromUTF8 (path.c_str());
    if (!juce::File::isAbsolutePath (text))
        return 0;

    std::shared_ptr<FileFacts> facts;
    {
        const std::lock_guard lock (instanceMutex);
        facts = currentInstance.lock();
    }
    const juce::File file (text);
    return facts != nullptr ? facts->get (file).modified : readFromDisk (file).modified;
}

std::size_t FileFacts::cachedCount() const
{
    const std::lock_guard lock (mutex);
    return entries.size();
}

FileFacts::Pacer::Pacer (std::shared_ptr<FileFacts> factsIn) : facts (std::move (factsIn))
{
    facts->pacers.fetch_add (1);
    // Busy from the start: the cache may be on the rest clock of the others.
    facts->notify();
}

FileFacts::Pacer::~Pacer()
{
    // Takes a resting pacer out of restingPacers before it leaves pacers; for a busy one this does
    // nothing.
    rest (false);
    facts->pacers.fetch_sub (1);
}

void FileFacts::Pacer::rest (bool now)
{
    // Repeated calls with the same value stop here, so a pacer is counted at most once in
    // restingPacers.
    if (resting.exchange (now) == now)
        return;
    if (now)
    {
        facts->restingPacers.fetch_add (1);
        return;
    }
    // Answers read up to a rest period ago are read again before the busy asking starts.
    facts->restingPacers.fetch_sub (1);
    // Cuts the current wait short; the count is lowered first, so the wait after that pass is
    // already the short one.
    facts->notify();
}

bool FileFacts::refreshesAtRest() const noexcept
{
    const int all = pacers.load();
    return all > 0 && restingPacers.load() == all;
}

void FileFacts::run()
{
    std::vector<juce::String> paths;
    while (!threadShouldExit())
    {
        wait (refreshesAtRest() ? restRefreshMs : refreshPeriodMs);
        if (threadShouldExit())
            break;

        paths.clear();
        {
            const std::lock_guard lock (mutex);
            // Read under the mutex, as lastUse is: a use noted after this reading would make the
            // unsigned age huge and drop a fresh entry. Across a wrap, 5 - 4294967290 gives 11.
            const auto time = now();
            for (auto it = entries.begin(); it != entries.end();)
            {
                // Unsigned difference: the millisecond counter may wrap.
                if (time - it->second.lastUse <= keepUnusedMs)
                {
                    paths.push_back (it->first);
                    ++it;
                }
                else
                {
                    // If the path is asked for again, even inside a tick, get() has to read the
                    // disk.
                    it = entries.erase (it);
                    noteChange();
                }
            }
        }

        // The disk is read without the lock, so cached answers never wait for a slow drive.
        for (const auto& path : paths)
        {
            if (threadShouldExit())
                break;
            const auto facts = readNow (juce::File (path));
            const std::lock_guard lock (mutex);
            if (auto it = entries.find (path); it != entries.end() && it->second.facts != facts)
            {
                // lastUse stays as it was, so refreshing alone does not keep a path cached.
                it->second.facts = facts;
                noteChange();
            }
        }
        ++passes;
    }
}
} // namespace halvek::drums
