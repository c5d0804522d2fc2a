// What one thread's render of voices and natural slots writes that is not a voice's or a piece's
// own: its scratch arena and fill mark, the shared band pass's tables, its work counters, and
// where its stems are mixed (the engine's buses and sends, or a piece's own mix when a segment is
// spread over several threads).
#pragma once

#include "sampler/engine/EngineArena.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace halvek::sampler
{
// One unit's buses and sends for one segment of a spread render (row r side s at (2 r + s) x
// block: the buses, then the sends to the returns); a row is cleared over the segment when first
// touched and added into the engine's buffers after the segment, unit after unit. The buffers are
// left uninitialised, so that the pages of rows no unit reaches never become resident.
struct PieceMix
{
    std::unique_ptr<float[]> buffers;
    std::vector<std::uint8_t> touched;
};

struct RenderLane
{
    EngineArena* arena = nullptr;
    std::size_t scratchMark = 0; // fill mark of the arena during a voice's render
    std::int32_t* runEnds = nullptr;
    std::array<float, 4>* runOffsets = nullptr;
    float* reports = nullptr;
    std::uint64_t voiceChannelFrames = 0, restedSlotFrames = 0, slotSplitCatchUps = 0, quietSlotFrames = 0;
    // Null: the engine's buses and sends.
    PieceMix* mix = nullptr;
    int segmentStart = 0, segmentLength = 0;

    // A worker thread's own arena and tables (the calling thread's lane points at the engine's).
    std::unique_ptr<EngineArena> ownArena;
    std::vector<std::int32_t> ownRunEnds;
    std::vector<std::array<float, 4>> ownRunOffsets;
    std::vector<float> ownReports;
};
} // namespace halvek::sampler
