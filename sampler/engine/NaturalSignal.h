// The signal tools of the natural pitch method: the split low-pass and pitch band-pass designs, a
// zero-phase filter of whole vectors, the three-way band split of a cell (whole, or handed out a run
// of frames at a time) and the fundamental scan.
// Pure functions; designBandpass allocates nothing and may run on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace halvek::sampler
{
// {b0, b1, b2, a1, a2} with a0 = 1, run in transposed direct form II.
using Biquad = std::array<double, 5>;
using SplitLowpass = std::array<Biquad, 2>;
using Bandpass = std::array<Biquad, 4>;

struct SplitBands
{
    std::vector<std::vector<float>> low, high, band; // band: empty when no band was asked for
};

// 4th-order Butterworth low-pass as two cookbook sections (Q 0.5412 and 1.3066).
SplitLowpass designSplitLowpass (float frequency, double rate);

// 8th-order Butterworth band-pass between lowHz and highHz by the bilinear transform.
void designBandpass (Bandpass& out, double lowHz, double highHz, double rate) noexcept;

// Forward and backward through the sections (at most 8) with edge padding; the output has the
// input's length.
std::vector<float> filtfiltSections (const Biquad* sections, int count, const std::vector<float>& input);

template <std::size_t N>
std::vector<float> filtfiltSections (const std::array<Biquad, N>& sections, const std::vector<float>& input)
{
    return filtfiltSections (sections.data(), (int)N, input);
}

// low + high (+ band, taken out of low) reproduce every channel; the band is on when
// 0 < bandLowHz < bandHighHz. With `only` given, channels it does not list are left empty in all
// three (each channel is split on its own, so the listed ones are the same either way).
SplitBands splitBands (const std::vector<std::vector<float>>& channels, float splitHz, double rate,
                       float bandLowHz, float bandHighHz, const std::vector<std::int32_t>* only = nullptr);

// As splitBands, into `out` and with `work` as the filter's buffer, both reused from call to call
// (their storage is kept, so a thread preparing many cells touches fresh memory only once).
void splitBandsInto (SplitBands& out, std::vector<double>& work,
                     const std::vector<std::vector<float>>& channels, float splitHz, double rate,
                     float bandLowHz, float bandHighHz, const std::vector<std::int32_t>* only = nullptr);

enum class SplitPart
{
    low,
    high,
    band
};

// Takes a run of frames of one part: rows[l][j] is frame first + j of channel l.
using SplitRun =
    std::function<void (SplitPart part, std::ptrdiff_t first, int count, const float* const* rows)>;

// The split splitBandsInto makes of 1 to 4 channels of one length n >= 2, handed to `take` a run of
// frames at a time instead of held whole: each part's runs come in frame order and equal to the bit
// what splitBandsInto writes. The channels are the storage of the low parts (they end holding them);
// `work` is the filter's buffer, reused from call to call. Throws std::invalid_argument otherwise.
void splitBandsRuns (float* const* channels, int lanes, std::ptrdiff_t n, float splitHz, double rate,
                     float bandLowHz, float bandHighHz, std::vector<double>& work, const SplitRun& take);

// The strongest single-bin frequency between 30 and 400 Hz, 0.4 to 1.2 s after the onset; 0 when
// less than 0.6 s follows the onset.
double scanFundamental (const float* samples, std::uint32_t count, double rate);
} // namespace halvek::sampler
