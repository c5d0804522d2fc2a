// The process-wide cache of file facts (existence, kind, size, modification time). Inside a tick
// the message thread is answered from memory while a background thread keeps the answers fresh,
// so a slow or sleeping drive never stalls the interface. The answers are read again every
// refreshPeriodMs, or every restRefreshMs while everything that paces the cache rests (Pacer).
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace halvek::drums
{
class FileFacts : private juce::Thread
{
public:
    struct Facts
    {
        bool exists = false;
        bool isDirectory = false;
        std::int64_t modified = 0; // milliseconds since 1970; 0 when missing
        std::int64_t size = 0;     // bytes; 0 for folders and missing paths

        bool operator== (const Facts&) const = default;
    };

    // Seams for tests: how facts are read from the disk and the millisecond counter that ages
    // entries. Empty functions mean the real disk and JUCE's millisecond counter.
    struct Options
    {
        std::function<Facts (const juce::File&)> readDisk;
        std::function<std::uint32_t()> clock;
    };

    FileFacts();
    explicit FileFacts (Options options);
    ~FileFacts() override;

    FileFacts (const FileFacts&) = delete;
    FileFacts& operator= (const FileFacts&) = delete;

    // The process-wide cache, made on first use and shared by its holders; its thread stops when
    // the last holder lets it go.
    static std::shared_ptr<FileFacts> instance();

    // Inside a tick (tickDepth above 0) the cached facts when the path is cached; otherwise record.
    Facts get (const juce::File& file);

    // Reads the disk now on the calling thread and caches the answer. Writers call it after they
    // create or change a file so that cached answers see the change at once.
    Facts record (const juce::File& file);

    // Marks a cached path as missing (after a deletion); an uncached path stays uncached.
    void forget (const juce::File& file);

    // Marks the path as missing in the live process-wide cache, when one is alive.
    static void forgetDeleted (const juce::File& file);

    // The modification time of the path as a file stamp (0 when missing), through the live
    // process-wide cache; with no holder alive it reads the disk directly.
    static std::int64_t of (const std::string& path);

    // One reading from the disk: a single stat, so the facts belong to one moment.
    static Facts readFromDisk (const juce::File& file);

    // For tests and diagnostics.
    std::size_t cachedCount() const;
    std::uint64_t refreshPasses() const { return passes.load(); }
    // Every get, answered from memory or not.
    std::uint64_t lookups() const { return gets.load(); }
    bool isRefreshing() const { return isThreadRunning(); }

    // Counts, process-wide and never going back, every event after which a cached answer may
    // differ from the one given before: a path's facts changed, a path entered or left a cache, a
    // cache was made or ended. An answer worked out from cached facts still holds while it stays
    // the same.
    static std::uint64_t changes() { return changeCount.load (std::memory_order_acquire); }

    static constexpr int refreshPeriodMs = 250;
    static constexpr int restRefreshMs = 1000;
    static constexpr std::uint32_t keepUnusedMs = 30000;

    // Held by what asks the cache on a clock of its own (an instrument's housekeeping tick). While
    // at least one pacer exists and every pacer rests, the answers are read again every
    // restRefreshMs: nothing asks often then, and nothing waits on a change. A pacer that stops
    // resting, or a new one (busy until it rests), brings a pass at once and the quick clock back.
    // Any thread.
    class Pacer
    {
    public:
        explicit Pacer (std::shared_ptr<FileFacts> facts);
        ~Pacer();
        Pacer (const Pacer&) = delete;
        Pacer& operator= (const Pacer&) = delete;
        void rest (bool resting);

    private:
        const std::shared_ptr<FileFacts> facts;
        std::atomic<bool> resting{false};
    };
    // Whether the answers are read on the rest clock now (read by tests).
    bool refreshesAtRest() const noexcept;

private:
    struct Entry
    {
        Facts facts;
        std::uint32_t lastUse = 0;
    };

    void run() override;
    Facts readNow (const juce::File& file) const;
    std::uint32_t now() const;

    const Options options;
    mutable std::mutex mutex;
    std::map<juce::String, Entry> entries;
    std::atomic<std::uint64_t> passes{0};
    std::atomic<std::uint64_t> gets{0};
    std::atomic<int> pacers{0}, restingPacers{0};
    static inline std::atomic<std::uint64_t> changeCount{0};

    static void noteChange() { changeCount.fetch_add (1, std::memory_order_acq_rel); }
};
} // namespace halvek::drums
