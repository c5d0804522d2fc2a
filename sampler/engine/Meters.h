// The engine's named meter channels ("master", "bus:", "stem:", "piece:", "return:") with one level
// record each; the user interface finds a channel by name and raises its tap count while it shows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler
{
struct Meters
{
    struct Record
    {
        // Per side a pair of 32-bit floats in one word (low half first): the render raises both
        // values of a pair at once; a reader may take one of them down (below 0 marks it read).
        std::vector<std::atomic<std::uint64_t>> peaks;  // peak pair per side
        std::vector<std::atomic<std::uint64_t>> levels; // RMS pair per side
        std::atomic<std::int32_t> taps{0};
        std::atomic<std::uint32_t> updates{0};      // peak updates
        std::atomic<std::uint32_t> levelUpdates{0}; // completed RMS windows

        int sides() const { return (int)peaks.size(); }

        // The two values of a pair.
        static float first (std::uint64_t pair) noexcept;
        static float second (std::uint64_t pair) noexcept;
        static std::uint64_t pairOf (float first, float second) noexcept;
    };

    // Moved after any record's tap count changed.
    std::atomic<std::uint32_t> tapChanges{0};
    std::int32_t busCount = 0;
    std::int32_t windowFrames = 1;
    std::int32_t pieceChannelBase = 0;
    // Returns follow the pieces; like buses and the master they are measured whenever metering is
    // on, so only the channels below this one have stem buffers.
    std::int32_t returnChannelBase = 0;
    std::int32_t channelCount = 0;
    std::vector<std::int32_t> firstStemChannel;
    std::vector<std::string> names;
    std::unique_ptr<Record[]> levels;

    // The channel of that exact name, or -1.
    int find (const std::string& name) const;
};
} // namespace halvek::sampler
