// The wake-up of an editor at rest. While its editor rests (it ticks and refreshes slowly), the
// processor's first block with activity in it (a note, a sounding voice, output above silence, a
// parameter changed on the audio thread) writes once into an eventfd that the editor's message
// loop watches, so that the editor draws the activity at the display's rate from its next refresh
// on instead of at the next slow tick. One write per rest: the write disarms it, and only the
// editor resting again arms it. Without an editor it is never armed and nothing is written. The
// processor's housekeeping tick has one of its own, armed while the tick rests.
#pragma once

#include <atomic>
#include <cstdint>

namespace halvek::drums
{
class RestWake
{
public:
    RestWake();
    ~RestWake();
    RestWake (const RestWake&) = delete;
    RestWake& operator= (const RestWake&) = delete;

    // Output peaks below this are silence to the rest (far below any meter's floor).
    static constexpr float silentPeak = 1.0e-5f;

    // The descriptor the editor's message loop watches for reading; -1 when none could be made.
    int fd() const noexcept { return handle; }

    // Message thread: one editor at a time watches the descriptor (true for the one that now
    // does); the one that leaves disarms it.
    bool watch (const void* editor) noexcept;
    void unwatch (const void* editor) noexcept;

    // Message thread: the editor began or ended a rest.
    void arm() noexcept { armedNow.store (true, std::memory_order_relaxed); }
    void disarm() noexcept { armedNow.store (false, std::memory_order_relaxed); }
    // Any thread, the audio thread among them: one relaxed load while not armed.
    bool armed() const noexcept { return armedNow.load (std::memory_order_relaxed); }
    // Any thread: the first call after arm writes once (non-blocking, no lock, no allocation);
    // later calls do nothing until the next arm.
    void signal() noexcept;
    // The watcher, on reading: empties the descriptor so that the loop stops seeing it ready.
    void drain() noexcept;

    // Writes made (read by tests).
    std::uint64_t writes() const noexcept { return written.load (std::memory_order_relaxed); }

private:
    int handle = -1;
    const void* watcher = nullptr;
    std::atomic<bool> armedNow{false};
    std::atomic<std::uint64_t> written{0};
};
} // namespace halvek::drums
