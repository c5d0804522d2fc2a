// The groove player's render: due frames from ticks, loops inside a block, rate changes that keep
// the position, and note bookkeeping for the note-offs of a stop.
#include "grooves/player/GroovePlayer.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums
{
namespace
{
// Due frames are rounded up, with a little slack for the rounding of the tick arithmetic.
constexpr double slack = 1.0e-6;
} // namespace

bool GroovePlayer::hasSoundingNotes() const noexcept
{
    return std::any_of (noteCount.begin(), noteCount.end(), [] (std::int32_t n) { return n != 0; });
}

int GroovePlayer::flush (sampler::MidiEvent* out, int capacity) noexcept
{
    int written = 0;
    for (int n = 0; n < 128; ++n)
    {
        if (noteCount[(size_t) n] == 0)
            continue;
        if (written < capacity)
            out[written++] = { 0, (std::uint8_t) (0x80 + noteChannel[(size_t) n]), (std::uint8_t) n, 0 };
        noteCount[(size_t) n] = 0;
    }
    return written;
}

void GroovePlayer::note (const GroovePattern::Event& event) noexcept
{
    const auto n = (size_t) (event.data1 & 0x7F);
    if ((event.status & 0xF0) == 0x90)
    {
        ++noteCount[n];
        noteChannel[n] = (std::uint8_t) (event.status & 0x0F);
    }
    else if (noteCount[n] > 0)
    {
        --noteCount[n];
    }
}

int GroovePlayer::render (int numFrames, sampler::MidiEvent* out, int capacity, double tempo,
                          double sampleRate) noexcept
{
    int c = 0;
    if (flushNotes)
    {
        flushNotes = false;
        c = flush (out, capacity);
    }

    if (starting)
    {
        playing = true;
        starting = false;
        renderedFrames = 0;
        baseFrame = baseTicks = ticksPerFrame = 0.0;
        nextEvent = 0;
    }
    else if (! playing)
    {
        positionTicks.store (-1.0, std::memory_order_relaxed);
        return c;
    }

    const double speed = speeds[std::clamp (speedIndex, 0, 2)];
    const double perFrame = pattern != nullptr ? pattern->ticksPerQuarter * tempo * speed / (sampleRate * 60.0) : 0.0;
    const double lengthTicks = pattern != nullptr ? (double) pattern->lengthTicks : 0.0;

    // A pass shorter than one frame (or a pattern without a usable resolution) would loop without
    // end inside a block: such a pattern plays nothing, like an unusable tempo.
    if (pattern == nullptr || ! (sampleRate > 0.0) || ! (tempo > 0.0 && tempo < 10000.0) || lengthTicks <= 0.0
        || ! (perFrame > 0.0) || ! std::isfinite (perFrame) || lengthTicks / perFrame < 1.0)
    {
        positionTicks.store (-1.0, std::memory_order_relaxed);
        return c;
    }

    if (perFrame != ticksPerFrame)
    {
        // Keep the place: the ticks played so far are folded into the base.
        if (ticksPerFrame > 0.0)
        {
            baseTicks += ((double) renderedFrames - baseFrame) * ticksPerFrame;
            baseFrame = (double) renderedFrames;
        }
        ticksPerFrame = perFrame;
    }

    const auto& events = pattern->events;
    const std::int64_t end = renderedFrames + numFrames;
    const int lastOffset = std::max (numFrames - 1, 0);
    for (;;)
    {
        while (nextEvent < events.size())
        {
            const auto& event = events[(size_t) nextEvent];
            const double due = std::ceil ((double (event.tick) - baseTicks) / ticksPerFrame + baseFrame - slack);
            if (due >= (double) end || (double) event.tick >= lengthTicks)
                break;
            if (c < capacity)
            {
                const auto offset = (std::int32_t) std::clamp (due - (double) renderedFrames, 0.0, (double) lastOffset);
                out[c++] = { offset, event.status, event.data1, event.data2 };
            }
            note (event);
            ++nextEvent;
        }

        const double passEnd = baseFrame + (lengthTicks - baseTicks) / ticksPerFrame;
        if (std::ceil (passEnd - slack) >= (double) end)
            break;
        baseFrame = passEnd; // the pattern loops inside this block
        baseTicks = 0.0;
        nextEvent = 0;
    }

    renderedFrames = end;
    positionTicks.store (std::fmod (((double) renderedFrames - baseFrame) * ticksPerFrame + baseTicks, lengthTicks),
                         std::memory_order_relaxed);
    return c;
}
} // namespace halvek::drums
