// Cells: decoding and pre-rendering of a natural piece's takes.
#include "sampler/engine/Cell.h"

#include "sampler/engine/CellScratch.h"

#include "sampler/engine/SampleCursor.h"
#include "sampler/samples/ConvertSamples.h"
#include "sampler/samples/PcmConversion.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace halvek::sampler
{
// Turns the takes of a piece into cells with one float channel per stem channel, all padded to the
// longest. Cell::make renders each take whole through renderCell, resampling where the speed is
// not 1, and then picks channels from the results. makeCell refills a reused cell and decodes
// straight into its channels, falling back on Cell::make when a take needs more than plain
// decoding. On both ways a channel number past a sample's last takes the last one, and
// attachSources comes at the end.
std::vector<std::vector<float>> renderCell (const TakeSample& source)
{
    if (source.sample == nullptr)
        return {std::vector<float>{}};
    const auto& sample = *source.sample;
    auto decoded = SampleData::decodeFrames (sample, sample.frames);
    if (source.speed == 1.0)
        return decoded;

    // The cursor reads from a SampleData, so the decoded frames go into a temporary one. It must
    // outlive the cursor, which holds its address.
    SampleData whole;
    whole.rate = sample.rate;
    whole.frames = sample.frames;
    whole.channels.resize (decoded.size());
    for (std::size_t c = 0; c < decoded.size(); ++c)
        convertSamples (whole.channels[c], decoded[c].data(), (int)decoded[c].size(), SampleData::floatFormat,
                        nullptr);

    // Rounded up so that a last partial step still gets a frame: 1000 frames at speed 1.5 give
    // 667.
    const auto length = (std::int64_t)std::ceil ((double)sample.frames / source.speed);
    std::vector<std::vector<float>> out (decoded.size(), std::vector<float> ((std::size_t)length, 0.0f));
    SampleCursor cursor{&whole, source.table, source.speed, 0.0, nullptr, nullptr};
    // Two channels of one block at this speed with the table's taps on both sides.
    const int half = source.table != nullptr ? source.table->halfWidth : 2;
    // Sized for the blocks of 512 in the loop below, so the two must change together. Speed 2
    // without a table gives (1024 + 2 + 4) * 2 + 132 = 2192 floats.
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
        // A missing sample counts as one channel, so its pick becomes 0; channel 1 of a mono
        // sample also becomes 0.
        int n = 1;
        if ((std::size_t)stem < sources.size() && sources[(std::size_t)stem].sample != nullptr)
            n = std::max<int> (1, (int)sources[(std::size_t)stem].sample->channels.size());
        picks.emplace_back (stem, std::min (channel, n - 1));
    }
    return picks;
}

bool cellKeepsSources (const PreparedPiece::Take& take)
{
    // A speed of exactly 4 still passes, and so does a take with no samples at all.
    return std::all_of (take.samples.begin(), take.samples.end(),
                        [] (const TakeSample& s) { return s.sample != nullptr && s.speed <= 4.0; });
}

namespace
{
// The takes a cell was made from and each channel's pick, kept only when every take has its sample
// and plays at most four times faster.
void attachSources (Cell& cell, const StemChannels& stemChannels, const PreparedPiece::Take& take)
{
    cell.sources = take.samples;
    cell.sourcePicks = cellSourcePicks (stemChannels, cell.sources);
    if (!cellKeepsSources (take))
    {
        // Cleared together, since the stem in a pick is an index into the sources.
        cell.sources.clear();
        cell.sourcePicks.clear();
    }
}
} // namespace

std::shared_ptr<const Cell> Cell::make (const StemChannels& stemChannels, const PreparedPiece::Take& take)
{
    std::vector<std::vector<std::vector<float>>> rendered;
    rendered.reserve (take.samples.size());
    for (const auto& source : take.samples)
        rendered.push_back (renderCell (source));

    auto cell = std::make_shared<Cell>();
    // Each pick's rendered channel, or null; a channel no later pick reads is moved, not copied.
    std::vector<std::vector<float>*> sources;
    // The pointers lead into `rendered`, whose vectors must not be resized while they are held. A
    // negative stem turns into a huge index in the cast and so ends as null, which means silence.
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
    // Measured before the loop below, which moves channels out and leaves their vectors empty.
    std::size_t longest = 0;
    for (const auto* source : sources)
        longest = std::max (longest, source != nullptr ? source->size() : 0);
    for (std::size_t k = 0; k < sources.size(); ++k)
    {
        std::vector<float> channel;
        if (auto* source = sources[k]; source != nullptr)
        {
            // With two stem channels on the same rendered channel, the first copies it and the
            // second moves it; moving it at the first would leave nothing for the second.
            if (std::find (sources.begin() + (std::ptrdiff_t)k + 1, sources.end(), source) == sources.end())
                channel = std::move (*source);
            else
                channel = *source;
        }
        // Pads shorter takes with silence; a null source becomes a channel of silence throughout.
        channel.resize (longest, 0.0f);
        cell->channels.push_back (std::move (channel));
    }

    attachSources (*cell, stemChannels, take);
    return cell;
}

namespace
{
// Frames [0, n) of every channel of a sample playing at speed 1 into outputs[c] (one per head
// channel), as SampleData::decodeFrames gives them: from the head when it covers them, else from
// the WAV file read whole into `bytes`; channels or frames the file lacks are silence.
void decodeWavInto (const SampleData& sample, int n, float* const* outputs, WavReader::FileBytes& bytes)
{
    const auto channels = sample.channels.size();
    // The first channel's head decides for all of them, so the sample must have at least one
    // channel; sampleOf in makeCell sees to that.
    if (sample.channels.front().frames >= n)
    {
        for (std::size_t c = 0; c < channels; ++c)
            SampleData::readHead (sample.channels[c], 0, n, outputs[c]);
        return;
    }
    std::string error;
    const auto wav = WavReader::openStored (sample.path, bytes, &error);
    // The exception passes through makeCell and leaves the scratch cell partly filled, so its
    // contents must not be used afterwards.
    if (!wav.ok)
        throw std::runtime_error (error);
    const auto count = (int)std::min<std::int64_t> (wav.frames, n);
    const auto decoded = (int)std::min<std::size_t> (channels, (std::size_t)wav.channels);
    deinterleavePcm (bytes.data.get() + wav.dataOffset, count, wav.channels, wav.bits, wav.floatFlag, outputs,
                     decoded);
    // For n = 1000 and a mono file of 800 frames under a stereo sample, channel 0 is cleared from
    // frame 800 and channel 1 from frame 0.
    for (std::size_t c = 0; c < channels; ++c)
        std::fill (outputs[c] + ((int)c < decoded ? count : 0), outputs[c] + n, 0.0f);
}
} // namespace

void makeCell (CellScratch& scratch, const StemChannels& stemChannels, const PreparedPiece::Take& take)
{
    auto& cell = scratch.cell;
    // Resampled takes and packed samples go the general way.
    const bool direct =
        std::all_of (take.samples.begin(), take.samples.end(),
                     [] (const TakeSample& s)
                     { return s.sample == nullptr || (s.speed == 1.0 && s.sample->pack == nullptr); });
    if (!direct)
    {
        // make() has already attached the sources, so this way returns at once.
        cell = *Cell::make (stemChannels, take);
        return;
    }
    // The sample each stem channel picks (null: silence) and the channel it picks.
    const auto sampleOf = [&] (std::int32_t stem) -> const SampleData*
    {
        if ((std::size_t)stem >= take.samples.size() || take.samples[(std::size_t)stem].sample == nullptr)
            return nullptr;
        const auto* sample = take.samples[(std::size_t)stem].sample;
        return sample->channels.empty() ? nullptr : sample;
    };
    // Only for a stem whose sampleOf is not null, as the sample is used unchecked; the calls below
    // come after that test.
    const auto pickOf = [&] (std::size_t k)
    {
        const auto* sample = sampleOf (stemChannels[k].first);
        return std::min<int> (stemChannels[k].second, (int)sample->channels.size() - 1);
    };
    std::size_t longest = 0;
    for (const auto& [stem, channel] : stemChannels)
        if (const auto* sample = sampleOf (stem))
            longest = std::max (longest, (std::size_t)std::max (sample->frames, 0));

    const auto count = stemChannels.size();
    cell.channels.resize (count);
    // Keeps the storage of the previous cell, and with it old values, so every frame has to be
    // written below: by the silence fill, the decoding or the tail fill.
    for (auto& channel : cell.channels)
        channel.resize (longest);
    // Marks channels already served by an earlier one of the same stem, so that each stem's sample
    // is decoded once.
    std::vector<bool> done (count, false);
    std::vector<float*> outputs;
    for (std::size_t k = 0; k < count; ++k)
    {
        auto& channel = cell.channels[k];
        const auto* sample = sampleOf (stemChannels[k].first);
        if (sample == nullptr)
            std::fill (channel.begin(), channel.end(), 0.0f);
        if (sample == nullptr || done[k])
            continue;
        // Every channel of this stem's sample at once: picked ones straight into their first
        // picker, the others into the spare buffer.
        const int frames = std::max (sample->frames, 0);
        // Has to grow before its address is taken for the outputs, since growing may move it.
        if (scratch.spare.size() < (std::size_t)frames)
            scratch.spare.resize ((std::size_t)frames);
        outputs.assign (sample->channels.size(), scratch.spare.data());
        // An output still pointing at the spare buffer has no taker yet. For picks 0, 1, 1 of a
        // stereo sample, the first two cell channels are decoded into directly and the third is
        // copied from the second.
        for (std::size_t j = k; j < count; ++j)
            if (stemChannels[j].first == stemChannels[k].first &&
                outputs[(std::size_t)pickOf (j)] == scratch.spare.data())
                outputs[(std::size_t)pickOf (j)] = cell.channels[j].data();
        decodeWavInto (*sample, frames, outputs.data(), scratch.fileBytes);
        for (std::size_t j = k; j < count; ++j)
            if (stemChannels[j].first == stemChannels[k].first)
            {
                const float* from = outputs[(std::size_t)pickOf (j)];
                if (from != cell.channels[j].data())
                    std::copy_n (from, frames, cell.channels[j].data());
                // Clears what a longer earlier cell may have left behind the end of this sample.
                std::fill (cell.channels[j].begin() + frames, cell.channels[j].end(), 0.0f);
                done[j] = true;
            }
    }

    // Overwrites the sources and picks of the cell made before in this scratch.
    attachSources (cell, stemChannels, take);
}
} // namespace halvek::sampler
