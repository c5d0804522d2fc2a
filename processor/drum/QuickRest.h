// The quick block at rest. A block after a full block that was wholly at rest (no event, no voice,
// silent output, the mixer resting, every gain settled), which brings nothing new either (no MIDI,
// no key, no parameter or setting changed, the same size, transport and kit), writes the silence
// the full block would write without reading the parameters, the mixer's settings, the output
// maps and the events again: the engine still renders it, so that everything it moves at rest
// moves as before. The few values it compares lie together here.
#pragma once

#include "grooves/player/GroovePlayback.h"

#include <atomic>
#include <cstdint>

namespace halvek::drums
{
struct LoadedKit;

// The processor's parameter watch moves the count of changes for every parameter change that a
// host, the editor, a learn or a preset announces, of either parameter set.
struct QuickRest
{
    // Any thread, after the change is stored: a parameter or setting that a block reads changed.
    void changed() noexcept { changes.fetch_add (1, std::memory_order_release); }

    // The settings outside the parameters that a block at rest passes on to its engine or shows:
    // seen by the last full block, compared by the quick one.
    struct Settings
    {
        std::int32_t liveQuality = 0, offlineQuality = 0, meterDisplays = 0, nonRealtime = 0;
        float tempoSetting = 0.0f, grooveTempo = 0.0f;
        bool operator== (const Settings&) const = default;
    };

    // What a block found as it began: a quick block needs all of it as the full block before it
    // found it.
    struct Seen
    {
        std::uint32_t changes = 0;
        std::int32_t frames = 0;
        std::int32_t mixSequence = 0;
        bool holding = false;
        const LoadedKit* kit = nullptr;
        HostTransport transport;
        Settings settings;
        bool operator== (const Seen& other) const noexcept
        {
            return changes == other.changes && frames == other.frames && mixSequence == other.mixSequence &&
                   holding == other.holding && kit == other.kit && transport.valid == other.transport.valid &&
                   transport.playing == other.transport.playing && transport.bpm == other.transport.bpm &&
                   settings == other.settings;
        }
    };

    std::atomic<std::uint32_t> changes{0};
    // Audio thread: whether the last block left the render where a quick block may follow, what
    // that block found, and what this block found.
    bool ready = false;
    bool enabled = true; // off: every block is a full one (tests compare the two)
    Seen seen, now;
    // The engine's command counts as this block began: a quick block that took a command (a pad
    // hit from the editor) is not at rest.
    std::uint32_t triggersRead = 0, auditionsRead = 0;
    // Quick blocks rendered (read by tests).
    std::atomic<std::uint64_t> taken{0};
};
} // namespace halvek::drums
