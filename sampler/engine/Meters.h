// The engine's named meter channels ("master", "bus:", "stem:", "piece:") with one level record
// each; the user interface finds a channel by name and raises its tap count while it shows it.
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
        std::vector<std::atomic<std::uint64_t>> peaks; // one per side
        std::vector<std::atomic<std::uint64_t>> levels; // one per side
        std::atomic<std::int32_t> taps { 0 };
        std::atomic<std::uint32_t> updates { 0 };

        int sides() const { return (int) peaks.size(); }
    };

    std::int32_t busCount = 0;
    std::int32_t windowFrames = 1;
    std::int32_t pieceChannelBase = 0;
    std::int32_t channelCount = 0;
    std::vector<std::int32_t> firstStemChannel;
    std::vector<std::string> names;
    std::unique_ptr<Record[]> levels;

    // The channel of that exact name, or -1.
    int find (const std::string& name) const;
};
} // namespace halvek::sampler
