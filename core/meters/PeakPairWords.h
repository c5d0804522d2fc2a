// Peak slots kept as one 64-bit word per channel holding two 32-bit floats: the pending peak in
// the low half and the producer's own second peak in the high half, as the engine's meters keep
// them. Taking a peak zeroes the low half only.
#pragma once

#include "core/meters/PeakSource.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace halvek
{
class PeakPairWords final : public PeakSource
{
public:
    PeakPairWords() = default;
    // The words are the producer's and outlive this view; their number never changes.
    explicit PeakPairWords (std::vector<std::atomic<std::uint64_t>>& pairWords) : words (&pairWords) {}

    int channels() const noexcept override { return words != nullptr ? (int)words->size() : 0; }
    float takePeak (int channel) noexcept override;

private:
    std::vector<std::atomic<std::uint64_t>>* words = nullptr;
};
} // namespace halvek
