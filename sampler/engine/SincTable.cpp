// Building the interpolation tables.
#include "sampler/engine/SincTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <mutex>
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

// The Kaiser window of every tap of every phase, divided by I0 of the parameter: it depends only
// on the half-width and the parameter, so the tables of one set share it. Kept per thread for
// the last half-width asked for.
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
        cache.values.resize ((std::size_t) (SincTable::phases + 1) * (std::size_t) width);
        for (int j = 0; j <= SincTable::phases; ++j)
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

std::unique_ptr<const SincTable> cubicTable()
{
    auto table = std::make_unique<SincTable>();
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

SincTable::SincTable (int requested, double cutoffRatio, double kaiser)
{
    const int h = std::max (1, std::min (requested, 32));
    const int width = 2 * h;
    cutoff = cutoffRatio;
    halfWidth = h;
    taps.assign ((std::size_t) (phases + 1) * (std::size_t) width, 0.0f);
    const auto& windows = kaiserWindow (h, kaiser);
    std::vector<double> raw ((std::size_t) width);
    for (int j = 0; j <= phases; ++j)
    {
        const double f = j / 512.0;
        double sum = 0.0;
        for (int k = 0; k < width; ++k)
        {
            const double t = f - (k - h + 1);
            const double window = windows[(std::size_t) j * (std::size_t) width + (std::size_t) k];
            const double sinc = t == 0.0 ? 1.0 : std::sin (pi * cutoff * t) / (pi * cutoff * t);
            const float tap = (float) (window * sinc * cutoff);
            raw[(std::size_t) k] = tap;
            sum += (double) tap;
        }
        float* row = taps.data() + (std::size_t) j * (std::size_t) width;
        for (int k = 0; k < width; ++k)
            row[k] = (float) (raw[(std::size_t) k] / sum);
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

// Builds the tables of several sets at once; each table is computed exactly as alone.
std::vector<SincTableList> buildSets (const std::vector<int>& halfWidths)
{
    const auto cutoffs = setCutoffs();
    std::vector<SincTableList> sets (halfWidths.size());
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    for (std::size_t s = 0; s < halfWidths.size(); ++s)
    {
        if (halfWidths[s] == 0)
        {
            sets[s].push_back (cubicTable());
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
                sets[s][t] = std::make_unique<const SincTable> (halfWidths[s], cutoffs[t], kaiserParameter);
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

const std::array<SincTableList, resamplingQualities>& sincTables()
{
    // A function-local static is initialised once; a throwing initialiser is retried next call.
    static const std::array<SincTableList, resamplingQualities> sets = [] {
        auto built = buildSets ({ 0, 8, 16, 32 });
        std::array<SincTableList, resamplingQualities> result;
        for (std::size_t q = 0; q < result.size(); ++q)
            result[q] = std::move (built[q]);
        return result;
    }();
    return sets;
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
