// Take loading with band profiles, the fundamental of a piece, and the analysis report.
#include "sampler/engine/Measurement.h"
#include "sampler/engine/NaturalDrum.h"

#include "sampler/dsp/Crossover.h"
#include "sampler/dsp/CrossoverLanes.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/FundamentalEstimation.h"
#include "sampler/engine/DrumBuilding.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace halvek::sampler
{
namespace
{
constexpr std::array<float, 3> bandSplits { 500.0f, 2000.0f, 8000.0f };

// A stem index past the piece's list counts as mono.
bool stemIsStereo (const Piece& piece, std::size_t index)
{
    return index < piece.stems.size() && piece.stems[index].stereo;
}
} // namespace

// The result holds one entry per channel in sample order, with placeholders for missing samples
// laid out by the stem's width. applyBandEnergies walks it by the same counts, so the two must
// change together.
std::vector<PreparedPiece::BandEnergies> takeBandEnergies (const PreparedPiece::Take& take, const Piece& piece)
{
    // Every channel's band split runs from frame 0 and sums its bands from `start`: channels of
    // the same rate, start, length and span (all of a take's, as a rule) run side by side in the
    // crossover's lanes, each lane's arithmetic that of the one-channel loop, a run of frames at a
    // time (the states and sums carry over). Heads long enough (as a rule) convert a run at a time
    // into a small scratch; other samples are decoded whole first.
    struct Lane
    {
        // Where the sums go in the result, since lanes finish group by group and not in channel
        // order.
        std::size_t entry = 0;
        const SampleData::Channel* head = nullptr; // or the decoded frames
        const float* frames = nullptr;
        double rate = 0.0;
        int start = 0, length = 0;
        // Frames from `start` to the intended end, kept even when the decoded frames turn out
        // shorter.
        float span = 0.0f;
    };
    constexpr int runFrames = 1024;
    // The empty check matters: all_of is true for no channels, and such a sample has to be
    // decoded.
    const auto fromHead = [] (const SampleData& sample, int n) {
        return ! sample.channels.empty()
               && std::all_of (sample.channels.begin(), sample.channels.end(),
                               [n] (const SampleData::Channel& channel) { return channel.frames >= n; });
    };

    std::vector<PreparedPiece::BandEnergies> entries;
    // Lanes keep bare pointers into these frames, so they must live until the last group has run.
    std::vector<std::vector<std::vector<float>>> decodedSamples;
    decodedSamples.reserve (take.samples.size());
    std::vector<Lane> lanes;
    for (std::size_t s = 0; s < take.samples.size(); ++s)
    {
        const auto* sample = take.samples[s].sample;
        if (sample == nullptr)
        {
            entries.insert (entries.end(), stemIsStereo (piece, s) ? 2 : 1, PreparedPiece::BandEnergies {});
            continue;
        }
        const double rate = sample->rate;
        // At 48000 Hz the measured frames are 2880 to 7680, a span of 4800; a shorter sample ends
        // the range early.
        const int start = (int) (0.06 * rate);
        const int n = std::min (sample->frames, (int) (0.16 * rate));
        const std::size_t channels = sample->channels.empty() ? sample->channelCount : sample->channels.size();
        // A sample that ends before 60 ms still takes its entries, left at zero, so later channels
        // keep their places.
        if (start >= n)
        {
            entries.insert (entries.end(), channels, PreparedPiece::BandEnergies {});
            continue;
        }
        const auto span = (float) (n - start);
        if (fromHead (*sample, n))
        {
            for (std::size_t c = 0; c < channels; ++c)
            {
                lanes.push_back ({ entries.size(), &sample->channels[c], nullptr, rate, start, n, span });
                entries.push_back ({});
            }
            continue;
        }
        const auto& decoded = decodedSamples.emplace_back (SampleData::decodeFrames (*sample, n));
        for (std::size_t c = 0; c < channels; ++c)
        {
            // A channel the decoder did not return gets no lane, but its entry is added all the
            // same and stays zero.
            if (c < decoded.size())
                lanes.push_back ({ entries.size(), nullptr, decoded[c].data(), rate, start,
                                   std::min (n, (int) decoded[c].size()), span });
            entries.push_back ({});
        }
    }

    std::vector<Crossover> splitters (lanes.size());
    std::vector<float> scratch;
    std::vector<Crossover*> grouped;
    std::vector<const float*> groupFrames;
    std::vector<PreparedPiece::BandEnergies> groupSums;
    std::vector<std::uint8_t> done (lanes.size(), 0);
    for (std::size_t first = 0; first < lanes.size(); ++first)
    {
        if (done[first] != 0)
            continue;
        const auto& lead = lanes[first];
        std::vector<std::size_t> members;
        // Collects every lane not yet done that matches the lead, itself included. Two stereo
        // samples at 48000 Hz and one at 44100 Hz, all long enough, make a group of four lanes and
        // a group of two.
        for (std::size_t l = first; l < lanes.size(); ++l)
            if (done[l] == 0 && lanes[l].rate == lead.rate && lanes[l].start == lead.start
                && lanes[l].length == lead.length && lanes[l].span == lead.span)
            {
                members.push_back (l);
                done[l] = 1;
            }
        grouped.clear();
        groupSums.assign (members.size(), PreparedPiece::BandEnergies {});
        for (const auto l : members)
        {
            // Each lane has a splitter of its own, prepared once per group, because its filter
            // state must carry from run to run.
            splitters[l].prepare (bandSplits.data(), (int) bandSplits.size(), lead.rate);
            grouped.push_back (&splitters[l]);
        }
        scratch.resize (members.size() * (std::size_t) runFrames);
        groupFrames.resize (members.size());
        // A length of 7680 makes seven runs of 1024 frames and a last one of 512. All lanes share
        // the lead's length, so no lane reads past its frames.
        for (int from = 0; from < lead.length; from += runFrames)
        {
            const int count = std::min (runFrames, lead.length - from);
            for (std::size_t m = 0; m < members.size(); ++m)
            {
                const auto& lane = lanes[members[m]];
                if (lane.head != nullptr)
                {
                    float* run = scratch.data() + m * (std::size_t) runFrames;
                    SampleData::readHead (*lane.head, from, count, run);
                    groupFrames[m] = run;
                }
                else
                    groupFrames[m] = lane.frames + from;
            }
            // The start is given relative to the run: for 2880 it is 2880, 1856, 832 and then 0.
            // Runs wholly before it still go through, so the filters have settled by the time
            // summing begins.
            addBandEnergiesTogether (grouped.data(), groupFrames.data(), (int) members.size(),
                                     std::max (0, lead.start - from), count, lead.span, groupSums.data());
        }
        for (std::size_t m = 0; m < members.size(); ++m)
            entries[lanes[members[m]].entry] = groupSums[m];
    }
    return entries;
}

void applyBandEnergies (PreparedPiece::Take& take, const Piece& piece)
{
    take.channelBandEnergies = takeBandEnergies (take, piece);
    PreparedPiece::BandEnergies sum {};
    int counted = 0;
    std::size_t index = 0;
    for (std::size_t s = 0; s < take.samples.size(); ++s)
    {
        const auto* sample = take.samples[s].sample;
        if (sample == nullptr)
        {
            // Must step over exactly the placeholders takeBandEnergies wrote, or every later
            // channel would be read from the wrong entry.
            index += stemIsStereo (piece, s) ? 2 : 1;
            continue;
        }
        const std::size_t channels = sample->channels.empty() ? sample->channelCount : sample->channels.size();
        for (std::size_t c = 0; c < channels && index + c < take.channelBandEnergies.size(); ++c)
        {
            for (std::size_t b = 0; b < 4; ++b)
                sum[b] += take.channelBandEnergies[index + c][b];
            // Only channels of present samples count, so a missing file does not pull the mean
            // down: 0.2, 0.4 and a missing one give 0.3. A present sample too short to measure
            // does count, with zeros.
            ++counted;
        }
        index += channels;
    }
    take.bandEnergies = {};
    // With no present sample the energies stay zero and the division by 0 is avoided.
    if (counted > 0)
        for (std::size_t b = 0; b < 4; ++b)
            take.bandEnergies[b] = sum[b] / (float) counted;
}

void measureTake (SamplePool& pool, PreparedPiece::Take& take, const Piece& piece)
{
    // Bit 0 of the flag means ready; a take without a flag has nothing deferred.
    if (take.ready == nullptr || (take.ready->load() & 1) != 0)
        return;
    if (take.source != nullptr)
        for (const auto& file : take.source->files)
            if (file != nullptr)
                pool.load (file);
    if (hasBandProfile (piece))
        applyBandEnergies (take, piece);
    // Has to stay last: the release store publishes the samples and energies written above to a
    // thread that reads the flag with acquire. If loading throws, the flag is never set and a
    // later call tries again.
    take.ready->store (1, std::memory_order_release);
}

// Measures one take to stand for the piece: the first of the last layer in the first alteration of
// the "Regular" articulation or its fallback. When there is no such take, fundamentalHz is left as
// it was.
void Engine::measurePiece (PreparedPiece& prepared, const Piece& piece) const
{
    int a = findArticulation (prepared, "Regular", 7);
    if (a < 0)
    {
        if (prepared.articulations.empty())
            return;
        a = 0;
    }
    auto& articulation = prepared.articulations[(std::size_t) a];
    if (articulation.alterations.empty() || articulation.alterations.front().layers.empty())
        return;
    auto& layer = articulation.alterations.front().layers.back();
    if (layer.takes.empty())
        return;
    auto& take = layer.takes.front();
    // A deferred take has to be loaded before its samples are looked at below.
    measureTake (*pool, take, piece);

    double best = 0.0;
    int used = 0;
    for (const auto& entry : take.samples)
    {
        if (entry.sample == nullptr)
            continue;
        // Stops at the third present sample; missing ones do not use up the two tries.
        if (used++ == 2)
            break;
        const auto& sample = *entry.sample;
        // The estimate needs 0.4 s from the onset, so 0.8 s gives a full ring for any onset in the
        // first 0.4 s.
        const int n = std::min (sample.frames, (int) (0.8 * sample.rate));
        const auto decoded = SampleData::decodeFrames (sample, n);
        if (decoded.empty())
            continue;
        const double f = estimateFundamental (decoded[0].data(), (std::int32_t) decoded[0].size(), sample.rate);
        // The lowest estimate above zero wins: 160 and 82 Hz give 82, and a failed estimate of 0
        // never replaces a found one.
        if (f > 0.0 && (best <= 0.0 || f < best))
            best = f;
    }
    prepared.fundamentalHz = best;
}

// The checks run in order and the first that fails gives the whole answer, so a piece with several
// problems reports just one.
std::string analysisReport (const KitDescription& kit, int pieceIndex, const PreparedPiece& prepared)
{
    const auto& piece = kit.pieces[(std::size_t) pieceIndex];
    const PieceFacts* facts = findNaturalFacts (kit, piece, prepared.variantIndex);
    if (facts == nullptr)
        return noAnalysisText;

    int channels = 0;
    for (const auto& stem : piece.stems)
        channels += stem.stereo ? 2 : 1;
    // Three stereo and three mono stems make 9 channels and are refused; exactly 8 pass.
    if (channels > 8)
        return std::to_string (channels) + " channels, more than the 8 an analysis covers";

    std::size_t takes = 0;
    int missing = 0, tooFast = 0;
    double fastest = 0.0;
    for (const auto& articulation : prepared.articulations)
        for (const auto& alteration : articulation.alterations)
            for (const auto& layer : alteration.layers)
                for (const auto& take : layer.takes)
                {
                    ++takes;
                    for (const auto& entry : take.samples)
                    {
                        // Counted per take entry, so a file used by two takes counts twice.
                        if (entry.sample == nullptr)
                            ++missing;
                        else if (entry.speed > 4.0)
                        {
                            ++tooFast;
                            fastest = std::max (fastest, entry.speed);
                        }
                    }
                }
    if (missing > 0)
        return std::to_string (missing) + " of its files did not load";
    if (tooFast > 0)
    {
        char speed[64];
        // to_chars adds no terminator, hence the string built from the written range; 4.5 comes
        // out as 4.500000.
        const auto written = std::to_chars (speed, speed + sizeof (speed), fastest, std::chars_format::fixed, 6);
        return std::to_string (tooFast) + " of its files play at up to " + std::string (speed, written.ptr)
               + " times their speed, past the 4 an analysis covers";
    }
    // Only the number of takes is compared, not which takes the cells belong to.
    if (facts->cells.size() == takes)
        return {};
    return "its analysis covers " + std::to_string (facts->cells.size()) + " takes, the kit has " + std::to_string (takes);
}
} // namespace halvek::sampler
