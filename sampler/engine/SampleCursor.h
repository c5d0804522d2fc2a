// Reading a loaded sample at any speed and fractional position across its preloaded head and its
// streamed tail: the cursor, the shared kernel cache and the one resampling routine.
#pragma once

#include "sampler/engine/SincTable.h"
#include "sampler/samples/SampleData.h"
#include "sampler/samples/Streamer.h"

#include <cstdint>

namespace halvek::sampler
{
struct SampleCursor
{
    const SampleData* sample = nullptr; // null: nothing to play
    const SincTable* table = nullptr;   // not read on the plain-copy path
    double speed = 1.0;                 // input frames per output frame
    double position = 0.0;              // input frame of the next output frame
    Streamer* streamer = nullptr;
    Streamer::Slot* stream = nullptr; // null: frames past the head read as silence
};

// Kernels shared by cursors that play at the same position and speed (the stems of one take).
struct KernelCache
{
    float* kernels = nullptr; // capacity x 2h floats
    std::int32_t capacity = 0;
    double position = -1.0;
    double speed = 0.0;
    const SincTable* table = nullptr;
    std::int32_t count = 0;
};

// Asks the caches for the records a read of each of `count` cursors begins with (its sample's and
// that sample's first channel head's): they lie in blocks of their own across the heap, so the
// reads of a voice's stems, one after another, would each wait for them in turn.
inline void prefetchRecords (const SampleCursor* cursors, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (cursors[i].sample != nullptr)
            __builtin_prefetch (cursors[i].sample);
    for (int i = 0; i < count; ++i)
        if (cursors[i].sample != nullptr && !cursors[i].sample->channels.empty())
            __builtin_prefetch (cursors[i].sample->channels.data());
}

// Floats of scratch renderResampled needs for `count` frames on the interpolating path.
std::int64_t resampleScratchFloats (const SampleCursor& cursor, std::int32_t count);

// Writes `count` frames into outputs[c] for every channel of the sample and advances the cursor;
// returns the number of leading frames inside the sample. No allocation, no lock.
std::int32_t renderResampled (SampleCursor& cursor, float* const* outputs, std::int32_t count, float* scratch,
                              KernelCache* cache) noexcept;

// Tests: false sends every interpolating read that would take the 256-bit form (AVX2 and FMA) to
// the SSE form of processors without them (any thread, before reading). Reads the 512-bit form
// takes follow allowAvx512Reads alone.
void allowWideReads (bool allowed) noexcept;

// Whether two cursors interpolate inside their samples (of one or two channels) at the same
// position and speed with the same table, so that they can be read together.
bool readsTogether (const SampleCursor& a, const SampleCursor& b) noexcept;

// One cursor of a read together: its outputs (a side per channel) and the leading frames inside
// its sample, set by the read.
struct ResampledRead
{
    SampleCursor* cursor = nullptr;
    float* outputs[2] = {nullptr, nullptr};
    std::int32_t produced = 0;
};

constexpr int maxReadsTogether = 8;

// Reads `count` frames of up to maxReadsTogether cursors that each read together with the first
// (or have since passed their sample's end), writing what renderResampled writes for each and
// moving each cursor as it would; the kernels of each
// run of frames are made once for all of them. `scratch` holds the sum of their
// resampleScratchFloats. No allocation, no lock.
void renderResampledTogether (ResampledRead* reads, int readCount, std::int32_t count,
                              float* scratch) noexcept;
} // namespace halvek::sampler
