// The diagnostics log of one instance. Any thread, the audio thread included, records short
// printf-style events without locking or allocating; the message thread drains them into a
// history of lines and hands new lines to a background writer that appends them to
// "diagnostics.log" and keeps that file small, on a once-a-second timer that runs only while
// something waits to be written: a line logged on the message thread starts it, and
// `startPendingWrites` starts it for lines that other threads logged.
#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace halvek
{
class BackgroundPool;

class DiagLog : private juce::Timer
{
public:
    DiagLog();
    // Removes the log from the registry, then writes its last lines on the calling thread.
    ~DiagLog() override;

    DiagLog (const DiagLog&) = delete;
    DiagLog& operator= (const DiagLog&) = delete;

    // Any thread; lock-free and allocation-free. Texts longer than 159 bytes are cut.
    void log (const char* format, ...) __attribute__ ((format (printf, 2, 3)));

    // Formats once and logs the text into every live log of the process.
    static void logAll (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

    // Message thread. Lines logged from now on go to this file (pending lines go to the previous
    // one); the once-a-second writer runs while the path is not empty and lines wait.
    void setFile (const juce::File& file);

    // Message thread: starts the writer of every live log that holds lines logged on other
    // threads (the audio thread cannot start a timer). The processor's tick calls it.
    static void startPendingWrites();

    // Message thread, while no other thread logs into this log: called (on the logging thread,
    // without locking or allocating) for each line logged off the message thread, so that the
    // owner's tick comes for it. Empty calls nothing.
    void wakeOffThread (std::function<void()> wake) { offThreadWake = std::move (wake); }

    // Message thread: whether the once-a-second writer runs.
    bool writerRuns() const { return isTimerRunning(); }
    juce::File getFile() const { return file; }

    // Message thread. The heading, a note of dropped events if any, a blank line, the history.
    juce::String historyText (const juce::String& heading);

    // Message thread (the timer): hands lines not yet written to the background writer.
    void writeInBackground();

    // Message thread: drains the ring and gives the history, oldest line first.
    const std::deque<juce::String>& lines();

    // Events ever logged (any thread); events the drains could not read, and lines dropped from
    // the front of the history (message thread).
    std::uint64_t eventsLogged() const { return writeCounter.load(); }
    std::uint64_t lostEvents() const { return lostTotal; }
    std::uint64_t linesTrimmed() const { return trimmedLines; }

    static constexpr std::size_t ringSize = 1024;
    static constexpr std::size_t textBytes = 160;
    static constexpr std::size_t maxHistoryLines = 4000;
    static constexpr juce::int64 trimAboveBytes = 524288;
    static constexpr int keepCharacters = 262144;

    class Writer;

private:
    // The text is kept as atomic words, so a reader copying a slot while a writer fills it sees
    // a torn copy (detected by the sequence word) rather than a data race. One writer at a time
    // owns a slot: a writer that finds it taken (the ring came round during a slow write) drops
    // its event and says so in `dropped`, so two writers never fill one slot together.
    struct Slot
    {
        static constexpr std::size_t words = textBytes / sizeof (std::uint64_t);
        static constexpr std::uint64_t writing = std::uint64_t (1) << 63;

        // index + 1 once complete; writing | (index + 1) while its writer fills it
        std::atomic<std::uint64_t> sequence{0};
        std::atomic<std::uint64_t> dropped{0}; // the highest index + 1 dropped at this slot
        std::atomic<double> time{0.0};
        std::array<std::atomic<std::uint64_t>, words> text{};
    };

    void timerCallback() override;
    void startWriter();
    void record (const char* text);
    void drain();
    juce::String takeNewLines();

    std::array<Slot, ringSize> ring;
    std::atomic<std::uint64_t> writeCounter{0};
    std::function<void()> offThreadWake;
    std::uint64_t readPosition = 0;

    std::deque<juce::String> history;
    std::uint64_t lostTotal = 0;
    std::uint64_t trimmedLines = 0;
    std::uint64_t writtenMark = 0;

    juce::File file;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<BackgroundPool> pool; // taken when the first lines are handed over

    const juce::int64 startWallMs;
    const double startCounterMs;
};
} // namespace halvek
