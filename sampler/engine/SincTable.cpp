// Building the interpolation tables.
#include "sampler/engine/SincTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace halvek::sampler
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Modified Bessel function of order 0: exactly 50 terms of its power series.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        const double ratio = x / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}

// The Kaiser window of every tap of phases 0..256, divided by I0 of the parameter: it depends only
// on the half-width and the parameter, so the tables of one set share it. Later phases mirror
// these (see the constructor). Kept per thread for the last half-width asked for.
const std::vector<double>& kaiserWindow (int h, double kaiser)
{
    struct Cache
    {
        int h = 0;
        double kaiser = 0.0;
        std::vector<double> values;
    };
    thread_local Cache cache;
    if (cache.h != h || cache.kaiser != kaiser)
    {
        const int width = 2 * h;
        const double i0b = besselI0 (kaiser);
        cache.values.resize ((std::size_t) (SincTable::phases / 2 + 1) * (std::size_t) width);
        for (int j = 0; j <= SincTable::phases / 2; ++j)
            for (int k = 0; k < width; ++k)
            {
                const double t = j / 512.0 - (k - h + 1);
                const double r = t / h;
                cache.values[(std::size_t) j * (std::size_t) width + (std::size_t) k] =
                    std::fabs (r) < 1.0 ? besselI0 (kaiser * std::sqrt (1.0 - r * r)) / i0b : 0.0;
            }
        cache.h = h;
        cache.kaiser = kaiser;
    }
    return cache.values;
}

std::unique_ptr<const SincTable> cubicTable (HugePageBlock* storage = nullptr)
{
    auto table = std::make_unique<SincTable>();
    table->taps = std::vector<float, TapAllocator<float>> (TapAllocator<float> (storage));
    table->cutoff = 1.0;
    table->halfWidth = 2;
    table->taps.assign ((std::size_t) (SincTable::phases + 1) * 4, 0.0f);
    for (int j = 0; j < SincTable::phases; ++j)
    {
        const double x = j / 512.0, x2 = x * x, x3 = x2 * x;
        float* row = table->taps.data() + (std::size_t) j * 4;
        row[0] = (float) (-0.5 * x + x2 - 0.5 * x3);
        row[1] = (float) (1.0 - 2.5 * x2 + 1.5 * x3);
        row[2] = (float) (0.5 * x + 2.0 * x2 - 1.5 * x3);
        row[3] = (float) (-0.5 * x2 + 0.5 * x3);
    }
    float* last = table->taps.data() + (std::size_t) SincTable::phases * 4;
    last[2] = 1.0f;
    return table;
}
} // namespace

SincTable::SincTable (int requested, double cutoffRatio, double kaiser, HugePageBlock* storage)
    : taps (TapAllocator<float> (storage))
{
    const int h = std::max (1, std::min (requested, 32));
    const int width = 2 * h;
    cutoff = cutoffRatio;
    halfWidth = h;
    taps.resize ((std::size_t) (phases + 1) * (std::size_t) width);
    const auto& windows = kaiserWindow (h, kaiser);
    // Phase j tap k sits at t = j / 512 - (k - h + 1) and phase 512 - j tap 2h - 1 - k at exactly -t
    // (both are exact in a double), where window and sinc are even functions computed from |t| or
    // from odd factors whose signs cancel: the raw taps of the later half are those of the first
    // half read backwards, bit for bit. Each phase still sums its own taps in its own order.
    std::vector<float> raw ((std::size_t) width), mirrored ((std::size_t) width);
    const auto normalise = [&] (int phase, const std::vector<float>& values) {
        double sum = 0.0;
        for (int k = 0; k < width; ++k)
            sum += (double) values[(std::size_t) k];
        float* row = taps.data() + (std::size_t) phase * (std::size_t) width;
        for (int k = 0; k < width; ++k)
            row[k] = (float) ((double) values[(std::size_t) k] / sum);
    };
    for (int j = 0; j <= phases / 2; ++j)
    {
        const double f = j / 512.0;
        for (int k = 0; k < width; ++k)
        {
            const double t = f - (k - h + 1);
            const double window = windows[(std::size_t) j * (std::size_t) width + (std::size_t) k];
            const double sinc = t == 0.0 ? 1.0 : std::sin (pi * cutoff * t) / (pi * cutoff * t);
            raw[(std::size_t) k] = (float) (window * sinc * cutoff);
        }
        normalise (j, raw);
        if (phases - j == j)
            continue;
        std::reverse_copy (raw.begin(), raw.end(), mirrored.begin());
        normalise (phases - j, mirrored);
    }
}

namespace
{
// The cutoffs of a windowed-sinc set: quarter semitones over the first three, then semitones to
// two octaves.
std::vector<double> setCutoffs()
{
    std::vector<double> cutoffs;
    for (int n = 0; n <= 12; ++n)
        cutoffs.push_back (0.97 * std::pow (2.0, -n / 48.0));
    for (int n = 4; n <= 24; ++n)
        cutoffs.push_back (0.97 * std::pow (2.0, -n / 12.0));
    return cutoffs;
}

// The bytes of the taps of the sets of these half-widths, with room for each table's alignment.
std::size_t setBytes (const std::vector<int>& halfWidths, std::size_t cutoffCount)
{
    std::size_t bytes = 0;
    for (const int h : halfWidths)
    {
        const std::size_t tables = h == 0 ? 1 : cutoffCount;
        const std::size_t width = h == 0 ? 4 : (std::size_t) (2 * std::max (1, std::min (h, 32)));
        bytes += tables * ((std::size_t) (SincTable::phases + 1) * width * sizeof (float) + alignof (float));
    }
    return bytes;
}

// Builds the tables of several sets at once, their taps from `storage` where given; each table is
// computed exactly as alone.
std::vector<SincTableList> buildSets (const std::vector<int>& halfWidths, HugePageBlock* storage = nullptr)
{
    const auto cutoffs = setCutoffs();
    std::vector<SincTableList> sets (halfWidths.size());
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    for (std::size_t s = 0; s < halfWidths.size(); ++s)
    {
        if (halfWidths[s] == 0)
        {
            sets[s].push_back (cubicTable (storage));
            continue;
        }
        sets[s].resize (cutoffs.size());
        for (std::size_t t = 0; t < cutoffs.size(); ++t)
            jobs.emplace_back (s, t);
    }
    // Widest tables first, so that the slowest jobs do not end the run alone.
    std::stable_sort (jobs.begin(), jobs.end(), [&] (const auto& a, const auto& b) { return halfWidths[a.first] > halfWidths[b.first]; });
    std::atomic<std::size_t> next { 0 };
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t j; (j = next.fetch_add (1)) < jobs.size();)
        {
            try
            {
                const auto [s, t] = jobs[j];
                sets[s][t] = std::make_unique<const SincTable> (halfWidths[s], cutoffs[t], kaiserParameter, storage);
            }
            catch (...)
            {
                const std::lock_guard lock (failureMutex);
                if (! failure)
                    failure = std::current_exception();
                next.store (jobs.size());
            }
        }
    };
    const unsigned helpers = std::min (7u, std::max (1u, std::thread::hardware_concurrency()) - 1);
    std::vector<std::thread> threads;
    try
    {
        for (unsigned i = 0; i < helpers && jobs.size() > 1; ++i)
            threads.emplace_back (work);
    }
    catch (const std::system_error&)
    {
        // Fewer helpers: the calling thread does the rest.
    }
    work();
    for (auto& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception (failure);
    return sets;
}
} // namespace

SincTableList makeSincTableSet (int halfWidth)
{
    return std::move (buildSets ({ halfWidth }).front());
}

namespace
{
// The process-wide sets, each with the block its taps live in (declared first: it goes last).
struct ProcessTables
{
    static constexpr int halfWidths[resamplingQualities] = { 0, 8, 16, 32 };

    std::array<std::unique_ptr<HugePageBlock>, resamplingQualities> storage;
    std::array<SincTableList, resamplingQualities> sets;
    std::atomic<unsigned> built{0}; // bit q: sets[q] is complete
    std::mutex building;
};

// Made on first use, before any set is built; nothing in it allocates until a set is built.
ProcessTables& processTables() noexcept
{
    static ProcessTables tables;
    return tables;
}

unsigned qualityBit (int quality) noexcept
{
    return 1u << std::clamp (quality, 0, resamplingQualities - 1);
}
} // namespace

const std::array<SincTableList, resamplingQualities>& sincTables() noexcept
{
    auto& tables = processTables();
    // Orders this thread's reads of the sets after the builds it can see.
    (void)tables.built.load (std::memory_order_acquire);
    return tables.sets;
}

bool sincTableSetBuilt (int quality) noexcept
{
    return (processTables().built.load (std::memory_order_acquire) & qualityBit (quality)) != 0;
}

const SincTableList& sincTableSet (int quality)
{
    const int q = std::clamp (quality, 0, resamplingQualities - 1);
    const unsigned bit = qualityBit (q);
    auto& tables = processTables();
    if ((tables.built.load (std::memory_order_acquire) & bit) == 0)
    {
        const std::lock_guard lock (tables.building);
        if ((tables.built.load (std::memory_order_relaxed) & bit) == 0)
        {
            const int h = ProcessTables::halfWidths[q];
            // A block of 2 MB pages for a set that fills one at least; a smaller set (the cubic one,
            // or half-width 8 at 1.1 MB, which would take a whole 2 MB page) in 4 KB pages.
            const auto bytes = setBytes ({h}, setCutoffs().size());
            auto storage =
                bytes >= HugePageBlock::pageBytes ? std::make_unique<HugePageBlock> (bytes) : nullptr;
            auto set = std::move (buildSets ({h}, storage.get()).front());
            tables.storage[(std::size_t)q] = std::move (storage);
            tables.sets[(std::size_t)q] = std::move (set);
            tables.built.fetch_or (bit, std::memory_order_release);
        }
    }
    return tables.sets[(std::size_t)q];
}

const SincTable& CubicWeights()
{
    static const std::unique_ptr<const SincTable> table = cubicTable();
    return *table;
}

const SincTable* chooseSincTable (const SincTableList& list, double ratio)
{
    if (list.empty())
        return nullptr;
    if (ratio <= 1.0 || list.size() == 1)
        return list.front().get();
    const double semitones = 12.0 * std::log2 (ratio);
    std::size_t index;
    if (semitones <= 3.0)
        index = (std::size_t) std::ceil (4.0 * semitones - 1e-9);
    else
        index = std::min (list.size() - 1, (std::size_t) std::ceil (semitones - 1e-9) + 9);
    return list[std::min (index, list.size() - 1)].get();
}
} // namespace halvek::sampler
