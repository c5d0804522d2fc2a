// Polyphase interpolation tables: 513 phases of 2h taps each, every phase summing to 1; the four
// process-wide sets of the resampling qualities, the cubic table and the table chooser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace halvek::sampler
{
struct SincTable
{
    static constexpr int phases = 512; // rows 0..512: the last is the next frame itself

    double cutoff = 1.0; // fraction of the source's Nyquist frequency
    std::int32_t halfWidth = 1;
    std::vector<float> taps; // 513 x 2h, phase-major; tap k weighs frame offset k - h + 1

    SincTable() = default;
    // A windowed-sinc table (Kaiser window of parameter `kaiser`); h is limited to 1..32.
    SincTable (int halfWidth, double cutoff, double kaiser);

    const float* row (int phase) const { return taps.data() + (std::size_t) phase * (std::size_t) (2 * halfWidth); }
    int width() const { return 2 * halfWidth; }
};

using SincTableList = std::vector<std::unique_ptr<const SincTable>>;

constexpr int resamplingQualities = 4;
constexpr double kaiserParameter = 8.6;

// Half-width 0: the single cubic table; otherwise 13 quarter-semitone then 21 semitone cutoffs.
SincTableList makeSincTableSet (int halfWidth);

// The four process-wide lists (half-widths 2 cubic, 8, 16, 32), built on the first call.
const std::array<SincTableList, resamplingQualities>& sincTables();

// Catmull-Rom weights shaped as a half-width-2 table; built on first use.
const SincTable& CubicWeights();

// The table of `list` for speed ratio `ratio` (input frames per output frame).
const SincTable* chooseSincTable (const SincTableList& list, double ratio);
} // namespace halvek::sampler
