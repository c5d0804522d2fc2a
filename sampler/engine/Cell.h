// The audio of one take of a natural piece at the engine rate: every stem channel decoded in full
// and, where the take plays at another speed, pre-rendered at that speed. Preparation threads only.
#pragma once

#include "sampler/engine/PreparedDrum.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace halvek::sampler
{
// One entry per stem channel of a natural piece: {stem index, channel of the stem}.
using StemChannels = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct Cell
{
    std::vector<std::vector<float>> channels; // one per stem channel, all of the longest length
    std::vector<TakeSample> sources;          // empty when any entry has no sample or plays above 4x
    std::vector<std::pair<std::int32_t, std::int32_t>> sourcePicks; // {source index, sample channel}

    static std::shared_ptr<const Cell> make (const StemChannels& stemChannels,
                                             const PreparedPiece::Take& take);
};

// Every channel of one take sample at its speed: decoded as is at speed 1, else resampled.
std::vector<std::vector<float>> renderCell (const TakeSample& source);

// Whether a cell of this take keeps its sources: every stem has its sample, none plays above 4x.
bool cellKeepsSources (const PreparedPiece::Take& take);

// {source index, sample channel} per stem channel, as a cell picks them.
std::vector<std::pair<std::int32_t, std::int32_t>> cellSourcePicks (const StemChannels& stemChannels,
                                                                    const std::vector<TakeSample>& sources);
} // namespace halvek::sampler
