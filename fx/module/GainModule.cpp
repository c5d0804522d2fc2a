// A fixed-gain insert with an optional whole-frame latency.
#include "fx/module/GainModule.h"

#include <algorithm>

namespace halvek::fx
{
GainModule::GainModule (float g, std::int32_t latencyFrames, bool mono)
    : gain (g), latency (std::clamp (latencyFrames, 0, 16384)), monoCapable (mono)
{
    // One slot more than the latency, so the read slot is always the oldest one. With a latency of
    // 2 there are 3 slots: frame 0 goes into slot 0 and comes out while frame 2 is written to slot
    // 2.
    lineLeft.assign ((std::size_t) latency + 1, 0.0f);
    lineRight.assign ((std::size_t) latency + 1, 0.0f);
}

void GainModule::delay (float* buffer, std::vector<float>& line, std::int32_t frames) noexcept
{
    if (latency == 0)
        return;
    // The write position is picked by the address of the line, so callers must pass the members
    // themselves; a copy of lineLeft would move the right position.
    auto& write = &line == &lineLeft ? writeLeft : writeRight;
    const auto size = (std::int32_t) line.size();
    for (std::int32_t i = 0; i < frames; ++i)
    {
        line[(std::size_t) write] = buffer[i];
        const std::int32_t read = (write + 1) % size; // the frame written `latency` frames ago
        buffer[i] = line[(std::size_t) read];
        write = read;
    }
}

void GainModule::process (float* left, float* right, std::int32_t frames) noexcept
{
    ++processed;
    for (std::int32_t i = 0; i < frames; ++i)
    {
        left[i] *= gain;
        right[i] *= gain;
    }
    delay (left, lineLeft, frames);
    delay (right, lineRight, frames);
}

bool GainModule::processMono (float* mono, std::int32_t frames) noexcept
{
    // Refuses before touching the buffer or the counters, so the caller still holds the
    // unprocessed block.
    if (! monoCapable)
        return false;
    ++processed;
    ++monoCalls;
    for (std::int32_t i = 0; i < frames; ++i)
        mono[i] *= gain;
    delay (mono, lineLeft, frames);
    return true;
}

void GainModule::processBypassed (float* left, float* right, std::int32_t frames) noexcept
{
    // Bypassed audio skips the gain but still runs through the lines, so its timing matches
    // process() and the lines stay current for switching back.
    delay (left, lineLeft, frames);
    delay (right, lineRight, frames);
}

void GainModule::reset() noexcept
{
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    writeLeft = writeRight = 0;
}
} // namespace halvek::fx
