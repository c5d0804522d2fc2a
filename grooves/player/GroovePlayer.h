// Plays a looped groove pattern on the audio thread: turns the ticks due in a block into MIDI
// events at their frame offsets, loops inside blocks and keeps its place across tempo changes.
#pragma once

#include "grooves/player/GroovePattern.h"
#include "sampler/engine/MidiEvent.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace halvek::drums
{
class GroovePlayer
{
public:
    static constexpr double speeds[] = { 0.5, 1.0, 2.0 };

    // Writes at most `capacity` events for the next `numFrames` frames into `out`, note-offs for
    // the notes a stop left sounding first; answers how many it wrote. Allocates nothing.
    int render (int numFrames, sampler::MidiEvent* out, int capacity, double tempo, double sampleRate) noexcept;

    bool hasSoundingNotes() const noexcept;

    const GroovePattern* pattern = nullptr;
    bool playing = false;
    bool starting = false;   // starts from tick 0 at the next render
    bool flushNotes = false; // note-offs are due for the notes left sounding
    std::atomic<double> positionTicks { -1.0 }; // -1 = stopped; read by the user interface
    std::int32_t speedIndex = 1;
    std::int64_t renderedFrames = 0;
    double baseFrame = 0.0;     // frame at which the current pass, or the current rate, began
    double baseTicks = 0.0;     // pattern position at baseFrame
    double ticksPerFrame = 0.0; // 0 = not yet known
    std::uint64_t nextEvent = 0;
    std::array<std::int32_t, 128> noteCount {};
    std::array<std::uint8_t, 128> noteChannel {};

private:
    int flush (sampler::MidiEvent* out, int capacity) noexcept;
    void note (const GroovePattern::Event& event) noexcept;
};
} // namespace halvek::drums
