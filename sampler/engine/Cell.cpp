// Cells: decoding and pre-rendering of a natural piece's takes.
#include "sampler/engine/Cell.h"

#include "sampler/engine/SampleCursor.h"
#include "sampler/samples/ConvertSamples.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
std::vector<std::vector<float>> renderCell (const TakeSample& source)
{
    if (source.sample == nullptr)
        return {std::vector<float>{}};
    const auto& sample = *source.sample;
    auto decoded = SampleData::decodeFrames (sample, sample.frames);
    if (source.speed == 1.0)
        return decoded;

    SampleData whole;
    whole.rate = sample.rate;
    whole.frames = sample.frames;
    whole.channels.resize (decoded.size());
    for (std::size_t c = 0; c < decoded.size(); ++c)
        convertSamples (whole.channels[c], decoded[c].data(), (int)decoded[c].size(), SampleData::floatFormat,
                        nullptr);

    const auto length = (std::int64_t)std::ceil ((double)sample.frames / source.speed);
    std::vector<std::vector<float>> out (decoded.size(), std::vector<float> ((std::size_t)length, 0.0f));
    SampleCursor cursor{&whole, source.table, source.speed, 0.0, nullptr, nullptr};
    // Two channels of one block at this speed with the table's taps on both sides.
    const int half = source.table != nullptr ? source.table->halfWidth : 2;
    std::vector<float> scratch (
        (std::size_t) ((std::ceil (source.speed * 512.0) + 2.0 + 2.0 * half) * 2.0 + 132.0), 0.0f);
    for (std::int64_t offset = 0; offset < length; offset += 512)
    {
        float* outputs[2] = {out[0].data() + offset, out.size() > 1 ? out[1].data() + offset : nullptr};
        renderResampled (cursor, outputs, (std::int32_t)std::min<std::int64_t> (512, length - offset),
                         scratch.data(), nullptr);
    }
    return out;
}

std::vector<std::pair<std::int32_t, std::int32_t>> cellSourcePicks (const StemChannels& stemChannels,
                                                                    const std::vector<TakeSample>& sources)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> picks;
    for (const auto& [stem, channel] : stemChannels)
    {
        int n = 1;
        if ((std::size_t)stem < sources.size() && sources[(std::size_t)stem].sample != nullptr)
            n = std::max<int> (1, (int)sources[(std::size_t)stem].sample->channels.size());
        picks.emplace_back (stem, std::min (channel, n - 1));
    }
    return picks;
}

std::shared_ptr<const Cell> Cell::make (const StemChannels& stemChannels, const PreparedPiece::Take& take)
{
    std::vector<std::vector<std::vector<float>>> rendered;
    rendered.reserve (take.samples.size());
    for (const auto& source : take.samples)
        rendered.push_back (renderCell (source));

    auto cell = std::make_shared<Cell>();
    // Each pick's rendered channel, or null; a channel no later pick reads is moved, not copied.
    std::vector<std::vector<float>*> sources;
    for (const auto& [stem, channel] : stemChannels)
    {
        std::vector<float>* source = nullptr;
        if ((std::size_t)stem < rendered.size() && !rendered[(std::size_t)stem].empty())
        {
            auto& stemChannelsRendered = rendered[(std::size_t)stem];
            source = &stemChannelsRendered[(std::size_t)std::min<int> (channel,
                                                                       (int)stemChannelsRendered.size() - 1)];
        }
        sources.push_back (source);
    }
    std::size_t longest = 0;
    for (const auto* source : sources)
        longest = std::max (longest, source != nullptr ? source->size() : 0);
    for (std::size_t k = 0; k < sources.size(); ++k)
    {
        std::vector<float> channel;
        if (auto* source = sources[k]; source != nullptr)
        {
            if (std::find (sources.begin() + (std::ptrdiff_t)k + 1, sources.end(), source) == sources.end())
                channel = std::move (*source);
            else
                channel = *source;
        }
        channel.resize (longest, 0.0f);
        cell->channels.push_back (std::move (channel));
    }

    cell->sources = take.samples;
    cell->sourcePicks = cellSourcePicks (stemChannels, cell->sources);
    const bool usable =
        std::all_of (cell->sources.begin(), cell->sources.end(),
                     [] (const TakeSample& s) { return s.sample != nullptr && s.speed <= 4.0; });
    if (!usable)
    {
        cell->sources.clear();
        cell->sourcePicks.clear();
    }
    return cell;
}
} // namespace halvek::sampler
