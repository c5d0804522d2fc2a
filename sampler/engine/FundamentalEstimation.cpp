// Spectral peak picking on one 131072-point FFT of the Hann-windowed ring of a hit.
#include "sampler/engine/FundamentalEstimation.h"

#include "core/dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace halvek::sampler
{
namespace
{
// Sets both the longest ring accepted and the bin spacing: at 48000 Hz the bins lie 48000 / 131072
// = 0.366 Hz apart.
constexpr int fftSize = 131072;
constexpr double pi = 3.14159265358979323846;

struct Candidate
{
    double level;
    // Counted from the lowest searched bin, not from bin 0.
    int index;
};
} // namespace

double estimateFundamental (const float* samples, std::int32_t count, double sampleRate)
{
    if (count <= 0 || samples == nullptr)
        return 0.0;
    float peak = 0.0f;
    for (std::int32_t i = 0; i < count; ++i)
        peak = std::max (peak, std::fabs (samples[i]));
    if (! (peak > 0.0f))
        return 0.0;
    const float threshold = 0.05f * peak;
    std::int32_t onset = count;
    for (std::int32_t i = 0; i < count; ++i)
        if (std::fabs (samples[i]) > threshold)
        {
            onset = i;
            break;
        }
    // The ring runs from 720 to 19200 frames past the onset at 48000 Hz. The sums are 64-bit so
    // that a late onset cannot overflow before the limit to count.
    const auto skip = (std::int64_t) (std::int32_t) (0.015 * sampleRate);
    const auto ring = (std::int64_t) (std::int32_t) (0.4 * sampleRate);
    const auto start = (std::int32_t) std::min<std::int64_t> ((std::int64_t) onset + skip, count);
    const auto stop = (std::int32_t) std::min<std::int64_t> ((std::int64_t) onset + ring, count);
    const std::int32_t length = stop - start;
    // The lower limit also keeps length - 1 in the window from being 0; the upper one keeps the
    // writes inside the FFT input.
    if (length < 16 || length > fftSize)
        return 0.0;

    RealFft fft (fftSize);
    float* buffer = fft.input();
    for (std::int32_t k = 0; k < length; ++k)
    {
        const auto window = (float) (0.5 - 0.5 * std::cos (2.0 * pi * k / (length - 1)));
        buffer[k] = window * samples[start + k];
    }
    std::fill (buffer + length, buffer + fftSize, 0.0f);
    fft.execute();
    const auto* bins = fft.output();

    const double binHz = sampleRate / (double) fftSize;
    // Both ends round inwards to stay within 30 to 1500 Hz: bins 82 (from 81.92) to 4096 at 48000
    // Hz.
    const auto lo = (std::int64_t) std::ceil (30.0 / binHz);
    const auto hi = std::min<std::int64_t> ((std::int64_t) std::floor (1500.0 / binHz), fftSize / 2);
    std::vector<double> levels;
    if (hi >= lo)
    {
        levels.reserve ((std::size_t) (hi - lo + 1));
        for (auto b = lo; b <= hi; ++b)
        {
            const float magnitude = std::hypot (bins[b].real(), bins[b].imag());
            // The small addend holds a zero bin at -240 dB instead of minus infinity.
            levels.push_back (20.0 * std::log10 ((double) magnitude + 1e-12));
        }
    }
    const int levelCount = (int) levels.size();
    std::vector<int> peaks;
    // Strict on the left only, so a run of equal levels gives one peak, at its first bin: 3, 5, 5,
    // 4 yields index 1.
    for (int i = 1; i + 1 < levelCount; ++i)
        if (levels[(std::size_t) i] > levels[(std::size_t) i - 1] && levels[(std::size_t) i] >= levels[(std::size_t) i + 1])
            peaks.push_back (i);
    const int peakCount = (int) peaks.size();

    std::vector<int> order ((std::size_t) peakCount);
    for (int o = 0; o < peakCount; ++o)
        order[(std::size_t) o] = o;
    std::sort (order.begin(), order.end(), [&] (int a, int b) {
        return levels[(std::size_t) peaks[(std::size_t) a]] > levels[(std::size_t) peaks[(std::size_t) b]];
    });
    const int gap = (int) (25.0 / binHz);
    std::vector<bool> keep ((std::size_t) peakCount, true);
    // Loudest first, each surviving peak drops its neighbours closer than the gap; a dropped peak
    // drops none. With a gap of 68 bins and peaks at 100, 150 and 200 in falling level, 100 drops
    // 150, and 200 stays.
    for (const int o : order)
    {
        if (! keep[(std::size_t) o])
            continue;
        for (int k = o - 1; k >= 0 && peaks[(std::size_t) o] - peaks[(std::size_t) k] < gap; --k)
            keep[(std::size_t) k] = false;
        for (int k = o + 1; k < peakCount && peaks[(std::size_t) k] - peaks[(std::size_t) o] < gap; ++k)
            keep[(std::size_t) k] = false;
    }

    std::vector<Candidate> candidates;
    for (int o = 0; o < peakCount; ++o)
    {
        if (! keep[(std::size_t) o])
            continue;
        const int g = peaks[(std::size_t) o];
        const double height = levels[(std::size_t) g];
        // Prominence: each side is searched for its lowest level until a bin as high as the peak
        // or the end of the range. A peak at -20 dB with lows of -50 and -24 stands only 4 dB
        // above the higher one and is rejected.
        double leftBase = height, rightBase = height;
        for (int k = g - 1; k >= 0 && levels[(std::size_t) k] < height; --k)
            leftBase = std::min (leftBase, levels[(std::size_t) k]);
        for (int k = g + 1; k < levelCount && levels[(std::size_t) k] < height; ++k)
            rightBase = std::min (rightBase, levels[(std::size_t) k]);
        if (height - std::max (leftBase, rightBase) >= 6.0)
            candidates.push_back ({ height, g });
    }
    if (candidates.empty())
        return 0.0;
    std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b) { return a.level > b.level; });
    const auto& top = candidates.front();
    int chosen = top.index;
    // Among the eight loudest, the lowest in frequency within 40 dB of the top wins: 80 Hz at -30
    // dB beats 200 Hz at -10 dB.
    for (std::size_t i = 1; i < std::min<std::size_t> (candidates.size(), 8); ++i)
    {
        if (candidates[i].level < top.level - 40.0)
            break;
        chosen = std::min (chosen, candidates[i].index);
    }
    // Adding lo turns the index back into an FFT bin.
    return binHz * (double) (chosen + lo);
}

std::int32_t findArticulation (const PreparedPiece& piece, const char* name, std::size_t length)
{
    const std::string_view wanted (name, length);
    const auto& list = piece.articulations;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::string_view (list[i].id) == wanted)
            return (std::int32_t) i;
    // A name that asks for something specific gets no substitute.
    if (! wanted.empty() && wanted != "Regular" && wanted != "Default")
        return -1;
    // Either name satisfies a request for the other; list order decides.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == "Regular" || list[i].id == "Default")
            return (std::int32_t) i;
    return list.empty() ? -1 : 0;
}
} // namespace halvek::sampler
