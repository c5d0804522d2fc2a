// The diagnostics log: the event ring (a sequence lock per slot), the drain into the history and
// the writer that appends to the log file and trims it.
#include "core/log/DiagLog.h"

#include "core/log/LogLine.h"
#include "core/platform/FileLock.h"
#include "core/platform/SafeFileWrite.h"
#include "core/threads/BackgroundPool.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace halvek
{
//==================================================================================================
// Appends queued texts to their files; one job at a time per writer.
class DiagLog::Writer
{
public:
    void queue (const juce::File& file, const juce::String& text)
    {
        const std::lock_guard lock (pendingLock);
        if (!pending.empty() && pending.back().first == file)
            pending.back().second += text;
        else
            pending.emplace_back (file, text);
    }

    // True when the caller must post a job: something waits and no posted or running job will
    // take it.
    bool claimJob()
    {
        const std::lock_guard lock (pendingLock);
        if (pending.empty() || busy)
            return false;
        busy = true;
        return true;
    }

    // True while a text waits or a posted job has not taken it yet.
    bool holdsText()
    {
        const std::lock_guard lock (pendingLock);
        return busy || !pending.empty();
    }

    void runJob()
    {
        const std::lock_guard job (writeLock);
        std::vector<std::pair<juce::File, juce::String>> taken;
        {
            const std::lock_guard lock (pendingLock);
            taken.swap (pending);
        }
        // Texts whose file stayed locked by another instance wait for the next job, in order.
        std::vector<std::pair<juce::File, juce::String>> waiting;
        for (auto& entry : taken)
        {
            if (append (entry.first, entry.second) != Outcome::locked)
                continue;
            // A file held for long must not make the waiting text grow without end; the file
            // would keep no more than this anyway.
            if (entry.second.getNumBytesAsUTF8() > (size_t)trimAboveBytes)
                entry.second = entry.second.getLastCharacters (keepCharacters);
            waiting.push_back (std::move (entry));
        }

        // The job counts as busy until here, so that the timer runs on while it writes and hands
        // over what waits, the texts put back included.
        const std::lock_guard lock (pendingLock);
        if (!waiting.empty())
        {
            for (auto& entry : pending)
                waiting.push_back (std::move (entry));
            pending.swap (waiting);
        }
        busy = false;
    }

private:
    static bool isRegularOrMissing (const juce::File& file)
    {
        struct stat info
        {
        };
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return errno == ENOENT;
        return S_ISREG (info.st_mode);
    }

    // Keeps the last characters of the file. Only the tail that can hold them is read, so an
    // outsized file is never read whole.
    static void trim (const juce::File& file)
    {
        juce::FileInputStream in (file);
        if (!in.openedOk())
            return;
        const auto tailBytes = std::min<juce::int64> (in.getTotalLength(), (juce::int64)keepCharacters * 4);
        in.setPosition (in.getTotalLength() - tailBytes);
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes, (ssize_t)tailBytes);

        // Start at a character boundary, then keep the last characters.
        auto* data = static_cast<const char*> (bytes.getData());
        size_t start = 0;
        while (start < bytes.getSize() && (static_cast<unsigned char> (data[start]) & 0xc0) == 0x80)
            ++start;
        auto text = juce::String::fromUTF8 (data + start, (int)(bytes.getSize() - start));
        if (text.length() > keepCharacters)
            text = text.substring (text.length() - keepCharacters);
        // A failed trim keeps the whole log; the next append tries again.
        (void)platform::replaceFileSafelyWithCrLf (file, text);
    }

    enum class Outcome
    {
        written,
        skipped, // the file cannot be opened: its text is dropped
        locked,  // another instance held the file too long: try again later
    };

    static Outcome append (const juce::File& file, const juce::String& text)
    {
        // Every instance of every process that shares the file appends and trims under one lock,
        // so a trim never drops what another instance appended meanwhile.
        const platform::FileLock lock (file, 2000);
        if (!lock.isLocked())
            return Outcome::locked;

        file.getParentDirectory().createDirectory();
        if (!isRegularOrMissing (file))
            return Outcome::skipped;
        {
            juce::FileOutputStream out (file, 16384);
            if (!out.openedOk())
                return Outcome::skipped;
            out.writeText (text, false, false, nullptr);
        }
        if (file.getSize() > trimAboveBytes)
            trim (file);
        return Outcome::written;
    }

    std::mutex pendingLock;
    std::vector<std::pair<juce::File, juce::String>> pending;
    bool busy = false;
    std::mutex writeLock;
};

//==================================================================================================
namespace
{
struct Registry
{
    std::mutex mutex;
    std::set<DiagLog*> logs;
};

Registry& registry()
{
    static Registry live;
    return live;
}
} // namespace

DiagLog::DiagLog()
    : writer (std::make_shared<Writer>()), startWallMs (juce::Time::currentTimeMillis()),
      startCounterMs (juce::Time::getMillisecondCounterHiRes())
{
    auto& live = registry();
    const std::lock_guard lock (live.mutex);
    live.logs.insert (this);
}

DiagLog::~DiagLog()
{
    {
        auto& live = registry();
        const std::lock_guard lock (live.mutex);
        live.logs.erase (this);
    }
    stopTimer();

    const auto text = takeNewLines();
    if (text.isNotEmpty())
        writer->queue (file, text);
    writer->runJob();
}

//==================================================================================================
void DiagLog::log (const char* format, ...)
{
    char text[textBytes]{};
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    record (text);
}

void DiagLog::logAll (const char* format, ...)
{
    char text[textBytes]{};
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);

    auto& live = registry();
    const std::lock_guard lock (live.mutex);
    for (auto* log : live.logs)
        log->record (text);
}

void DiagLog::record (const char* text)
{
    const auto index = writeCounter.fetch_add (1, std::memory_order_relaxed);
    auto& slot = ring[index % ringSize];

    // Claim the slot, unless another writer fills it or a newer event already did.
    auto current = slot.sequence.load (std::memory_order_relaxed);
    if ((current & Slot::writing) != 0 || current > index ||
        !slot.sequence.compare_exchange_strong (current, Slot::writing | (index + 1),
                                                std::memory_order_relaxed))
    {
        auto mark = slot.dropped.load (std::memory_order_relaxed);
        while (mark < index + 1 &&
               !slot.dropped.compare_exchange_weak (mark, index + 1, std::memory_order_release))
        {
        }
        return;
    }
    std::atomic_thread_fence (std::memory_order_release);

    slot.time.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
    for (std::size_t w = 0; w < Slot::words; ++w)
    {
        std::uint64_t word;
        std::memcpy (&word, text + w * sizeof (word), sizeof (word));
        slot.text[w].store (word, std::memory_order_relaxed);
    }
    slot.sequence.store (index + 1, std::memory_order_release);

    if (juce::MessageManager::existsAndIsCurrentThread())
        startWriter();
    else if (offThreadWake)
        offThreadWake();
}

void DiagLog::startWriter()
{
    if (file != juce::File() && !isTimerRunning())
        startTimer (1000);
}

void DiagLog::startPendingWrites()
{
    auto& live = registry();
    const std::lock_guard lock (live.mutex);
    for (auto* log : live.logs)
        if (log->writeCounter.load (std::memory_order_relaxed) != log->readPosition)
            log->startWriter();
}

void DiagLog::timerCallback()
{
    writeInBackground();
    // Nothing new since this hand-over and nothing left with the writer (a file another
    // instance holds keeps its text there): the next line starts the timer again.
    if (writeCounter.load (std::memory_order_relaxed) == readPosition && !writer->holdsText())
        stopTimer();
}

//==================================================================================================
void DiagLog::drain()
{
    const auto head = writeCounter.load (std::memory_order_acquire);
    auto index = readPosition;
    std::uint64_t lost = 0;
    if (head - index > ringSize)
    {
        lost += head - index - ringSize;
        index = head - ringSize;
    }

    struct Event
    {
        double time;
        char text[textBytes];
    };
    std::vector<Event> taken;

    for (; index < head; ++index)
    {
        auto& slot = ring[index % ringSize];
        const auto sequence = slot.sequence.load (std::memory_order_acquire);
        if (sequence == index + 1)
        {
            Event event;
            event.time = slot.time.load (std::memory_order_relaxed);
            for (std::size_t w = 0; w < Slot::words; ++w)
            {
                const auto word = slot.text[w].load (std::memory_order_relaxed);
                std::memcpy (event.text + w * sizeof (word), &word, sizeof (word));
            }
            std::atomic_thread_fence (std::memory_order_acquire);
            if (slot.sequence.load (std::memory_order_relaxed) == sequence)
            {
                event.text[textBytes - 1] = 0;
                taken.push_back (event);
            }
            else
            {
                ++lost;
            }
        }
        else if ((sequence & ~Slot::writing) <= index + 1 &&
                 slot.dropped.load (std::memory_order_acquire) < index + 1 && head - index <= ringSize / 2)
        {
            break; // not yet claimed or still being written: a later drain reads it
        }
        else
        {
            ++lost;
        }
    }

    readPosition = index;
    lostTotal += lost;

    for (const auto& event : taken)
        history.push_back (formatLogLine (logWallTime (startWallMs, startCounterMs, event.time), event.text));
    while (history.size() > maxHistoryLines)
    {
        history.pop_front();
        ++trimmedLines;
    }
}

juce::String DiagLog::takeNewLines()
{
    drain();
    if (file == juce::File())
        return {};

    // A stream, not string appends: each append to a juce::String measures the whole text.
    juce::MemoryOutputStream text;
    const auto from = std::max (writtenMark, trimmedLines) - trimmedLines;
    for (auto i = from; i < history.size(); ++i)
        text << history[i] << "\n";
    writtenMark = trimmedLines + history.size();
    return text.toString();
}

void DiagLog::setFile (const juce::File& newFile)
{
    writeInBackground();
    file = newFile;
    writtenMark = trimmedLines + history.size();
    if (file != juce::File())
        startTimer (1000);
    else
        stopTimer();
}

void DiagLog::writeInBackground()
{
    const auto text = takeNewLines();
    if (text.isNotEmpty())
        writer->queue (file, text);

    if (!writer->claimJob())
        return;
    if (pool == nullptr)
        pool = backgroundPool();
    pool->addJob ([job = writer] { job->runJob(); });
}

juce::String DiagLog::historyText (const juce::String& heading)
{
    drain();
    juce::MemoryOutputStream text;
    text << heading << "\n";
    if (lostTotal > 0)
        text << "(" << juce::String ((juce::int64)lostTotal) << " earlier entries dropped)\n";
    text << "\n";
    for (const auto& line : history)
        text << line << "\n";
    return text.toString();
}

const std::deque<juce::String>& DiagLog::lines()
{
    drain();
    return history;
}
} // namespace halvek
