// The render asleep: once nothing sounds, nothing is pending and every part of the mixer rests, a
// sub-block changes nothing but the engine's clocks, its quiet counts, the meters' fall over zeros
// and the few resting modules whose state moves on its own (a reverb's modulation). Asleep, a
// sub-block moves the clocks, those modules and the meters shown, and counts the frames it slept;
// the quiet counts take the slept frames at once when the render wakes, exactly as the sub-blocks
// would have moved them one by one.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
class Module;
}

namespace halvek::sampler
{
struct EngineTables;

struct RenderSleep
{
    static constexpr int moverCapacity = 16;
    static constexpr int meterCapacity = 256;

    bool asleep = false;
    // Frames slept since the render fell asleep.
    std::int64_t frames = 0;
    // What the render found as it fell asleep: a change of any of them wakes it.
    const EngineTables* tables = nullptr;
    std::uint32_t pieceSwaps = 0, moduleEdits = 0, tapChanges = 0;
    // The module edits and meter taps as the last sub-block rendered began.
    std::uint32_t subBlockEdits = 0, subBlockTaps = 0;
    // The resting modules that move at rest, in the order the mixer's rest calls them.
    std::int32_t moverCount = 0;
    std::array<fx::Module*, moverCapacity> movers{};
    // The meter channels a sub-block steps.
    std::int32_t meterCount = 0;
    std::array<std::int32_t, meterCapacity> meters{};
    // Chunks rendered asleep (read by tests).
    std::uint64_t chunks = 0;
};
} // namespace halvek::sampler
