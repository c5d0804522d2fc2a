// Normalising, trimming and splitting a user's response between the two convolvers.
#include "fx/reverb/IrSet.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// The channels a response uses: at most four, and of three the first two.
std::size_t usedCount (const std::vector<std::vector<float>>& channels)
{
    const auto count = std::min<std::size_t> (channels.size(), 4);
    return count == 3 ? 2 : count;
}
} // namespace

double IrSet::loudestEnergy (const std::vector<std::vector<float>>& channels)
{
    double loudest = 0.0;
    for (std::size_t i = 0; i < usedCount (channels); ++i)
    {
        double e = 0.0;
        for (float v : channels[i])
            e += (double)v * v;
        loudest = std::max (loudest, e);
    }
    return loudest;
}

std::vector<std::vector<float>> IrSet::prepareResponse (const std::vector<std::vector<float>>& channels,
                                                        double sampleRate, double sourceRate,
                                                        double sourceEnergy)
{
    if (channels.empty() || channels[0].empty())
        return {};
    std::vector<std::vector<float>> used (channels.begin(),
                                          channels.begin() + (std::ptrdiff_t)usedCount (channels));

    // The energy a response keeps is set at 48 kHz; at k times the rate it has k times as many taps
    // over the same time, so its energy is 1/k of that for the same reverb level. A converted
    // response is measured at its own rate: its sample values stand for the same sound at both.
    const bool converted = sourceRate > 0.0 && sampleRate > 0.0;
    const double rate = converted ? sourceRate : sampleRate;
    const double loudest = converted ? sourceEnergy : loudestEnergy (channels);
    if (loudest >= 1e-12)
    {
        const double reference = rate > 0.0 ? 48000.0 / rate : 1.0;
        const double density = converted ? sourceRate / sampleRate : 1.0;
        const auto scale = (float)(0.25 * std::sqrt (reference / loudest) * density);
        for (auto& c : used)
            for (auto& v : c)
                v *= scale;
    }

    float peak = 0.0f;
    for (const auto& c : used)
        for (float v : c)
            peak = std::max (peak, std::fabs (v));
    std::size_t length = 1;
    for (const auto& c : used)
        for (std::size_t i = c.size(); i-- > length;)
            if (std::fabs (c[i]) > peak * 1e-5f)
            {
                length = i + 1;
                break;
            }
    for (auto& c : used)
        c.resize (length, 0.0f);
    return used;
}

std::unique_ptr<IrSet> IrSet::build (const std::vector<std::vector<float>>& channels, double sampleRate,
                                     double sourceRate, double sourceEnergy)
{
    auto set = std::make_unique<IrSet>();
    const auto response = prepareResponse (channels, sampleRate, sourceRate, sourceEnergy);
    if (response.empty())
        return set;
    const int length = (int)response[0].size();
    auto init = [length] (PartitionedConvolver& convolver,
                          std::initializer_list<const std::vector<float>*> list, float stagger)
    {
        const float* data[2] = {};
        const int lengths[2] = {length, length};
        int count = 0;
        for (const auto* c : list)
            data[count++] = c->data();
        convolver.init (data, lengths, count, stagger);
    };
    if (response.size() == 4)
    {
        init (set->a, {&response[0], &response[1]}, 0.0f);
        init (set->b, {&response[2], &response[3]}, 0.5f);
        set->trueStereo = true;
    }
    else
    {
        init (set->a, {&response[0]}, 0.0f);
        init (set->b, {&response[response.size() == 2 ? 1 : 0]}, 0.5f);
    }
    set->ready = true;
    return set;
}
} // namespace halvek::fx
