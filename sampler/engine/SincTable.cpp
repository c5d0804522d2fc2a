// Building the interpolation tables.
#include "sampler/engine/SincTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>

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
    const double i0b = besselI0 (kaiser);
    std::vector<double> raw ((std::size_t) width);
    for (int j = 0; j <= phases; ++j)
    {
        const double f = j / 512.0;
        double sum = 0.0;
        for (int k = 0; k < width; ++k)
        {
            const double t = f - (k - h + 1);
            const double r = t / h;
            const double window = std::fabs (r) < 1.0 ? besselI0 (kaiser * std::sqrt (1.0 - r * r)) / i0b : 0.0;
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

SincTableList makeSincTableSet (int halfWidth)
{
    SincTableList list;
    if (halfWidth == 0)
    {
        list.push_back (cubicTable());
        return list;
    }
    for (int n = 0; n <= 12; ++n)
        list.push_back (std::make_unique<const SincTable> (halfWidth, 0.97 * std::pow (2.0, -n / 48.0), kaiserParameter));
    for (int n = 4; n <= 24; ++n)
        list.push_back (std::make_unique<const SincTable> (halfWidth, 0.97 * std::pow (2.0, -n / 12.0), kaiserParameter));
    return list;
}

const std::array<SincTableList, resamplingQualities>& sincTables()
{
    // A function-local static is initialised once; a throwing initialiser is retried next call.
    static const std::array<SincTableList, resamplingQualities> sets {
        makeSincTableSet (0), makeSincTableSet (8), makeSincTableSet (16), makeSincTableSet (32)
    };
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
