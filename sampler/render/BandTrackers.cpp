// Hi-hat, ride and cymbal voices: attaching a band tracker, ducking older voices of the piece at a
// new hit, counting hi-hat re-hits, and the start of a band-aware choke.
#include "sampler/engine/Engine.h"
#include "sampler/render/BandChoke.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
// The tracker's scaled band energy of one lane: the take's energy followed down by the voice.
float scaledEnergy (const BandTracker& t, int lane, int band) noexcept
{
    // The take's energies keep their proportions and follow the tracked energy: a lane band of 0.4
    // with a start energy of 0.8 and a current energy of 0.2 gives 0.1. The small term keeps a
    // silent take from dividing by zero.
    return t.laneEnergies[(std::size_t)lane][(std::size_t)band] * t.energy / (t.startEnergy + 1e-20f);
}

// The voice's current energy in one band, over its lanes, times the voice level squared.
float laneBandEnergy (const BandTracker& t, int band, float level) noexcept
{
    if (t.laneCount <= 0)
        return 0.0f;
    float sum = 0.0f;
    for (int lane = 0; lane < t.laneCount; ++lane)
        sum += scaledEnergy (t, lane, band);
    // This is the mean over the lanes, not their sum, so voices with different lane counts compare
    // on one scale.
    return sum / (float)t.laneCount * level * level;
}
} // namespace

void Engine::attachBandTracker (Voice& voice, const PreparedPiece::Take& take) noexcept
{
    // With no free band set the voice goes without a tracker and its bandSet stays as it was;
    // maskOlderVoices passes over negative indices.
    if (freeBandSetCount <= 0)
        return;
    const int index = freeBandSets[(std::size_t)--freeBandSetCount];
    voice.bandSet = index;
    auto& t = render.bandTrackers[(std::size_t)index];
    const auto& piece = kit->pieces[(std::size_t)voice.pieceIndex];
    t.laneCount = 0;
    for (int c = 0; c < voice.channels && (std::size_t)c < piece.stems.size(); ++c)
    {
        const auto& stem = piece.stems[(std::size_t)c];
        std::string_view role = stem.role;
        // A stem without a role takes the id of its bus, so such a stem on the bus "room" counts
        // as a room lane. Whatever is neither "room" nor "oh" gets kind 0.
        if (role.empty() && stem.bus >= 0 && (std::size_t)stem.bus < kit->buses.size())
            role = kit->buses[(std::size_t)stem.bus].id;
        const int kind = role == "room" ? 2 : (role == "oh" ? 1 : 0);
        // Each output of a stem takes a lane of its own, and outputs beyond the tracker's lane
        // capacity get none.
        for (int k = 0; k < voice.channelOutputs[(std::size_t)c] && t.laneCount < BandTracker::lanes; ++k)
            t.laneKinds[(std::size_t)t.laneCount++] = kind;
    }
    // At zero the lanes count as current for frame 0, so bringSplittersUpTo would skip them there;
    // the states of the previous voice must therefore be cleared here. The -1 matches no frame
    // count, which makes the first use of the sums rebuild them.
    bandSets[(std::size_t)index].currentTo = {};
    bandSets[(std::size_t)index].sumsTo = -1;
    for (auto& splitter : bandSets[(std::size_t)index].splitters)
    {
        for (auto& section : splitter.splits)
            section.state.fill (0.0f);
        for (auto& list : splitter.allpasses)
            for (auto& allpass : list)
                allpass.state.fill (0.0f);
    }
    t.choking = 0;
    t.chokeProgress = 0.0f;
    t.chokeSpeed = 1.0f;
    t.energy = 0.0f;
    t.bandGain = {1.0f, 1.0f, 1.0f, 1.0f};
    t.gainStep = {};
    t.rampBlocks = 0;
    t.frames = 0;
    t.bandWeights = take.bandEnergies;
    // Lanes for which the take has no energies are set to zero, so nothing is left from the set's
    // previous voice.
    for (int i = 0; i < BandTracker::lanes; ++i)
        t.laneEnergies[(std::size_t)i] = (std::size_t)i < take.channelBandEnergies.size()
                                             ? take.channelBandEnergies[(std::size_t)i]
                                             : BandTracker::Bands{};
    t.loudestLane = 0;
    // Starting below zero lets lane 0 win even when the lanes hold no energy at all.
    float best = -1.0f;
    for (int lane = 0; lane < t.laneCount; ++lane)
    {
        const auto& e = t.laneEnergies[(std::size_t)lane];
        const float sum = e[0] + e[1] + e[2] + e[3];
        if (sum > best)
        {
            best = sum;
            t.loudestLane = lane;
        }
    }
    // The start energy is the loudest lane's sum over its four bands, and scaledEnergy divides by
    // it.
    t.startEnergy = t.laneCount > 0 ? std::max (best, 0.0f) : 0.0f;
    // The tracker keeps a pointer into the engine's parameter array, not a copy, so the array must
    // stay in place while the tracker is in use.
    t.damp = piece.role == PieceRole::hihat ? hihatDamp.data() : cymbalDamp.data();
}

// Each band of a sounding voice of this piece is ducked by its energy relative to the new hit's. A
// voice of the piece already in the active list is treated as older, whichever hit it belongs to.
void Engine::maskOlderVoices (int piece, const PreparedPiece::BandEnergies& energies,
                              float levelSquared) noexcept
{
    const auto role = kit->pieces[(std::size_t)piece].role;
    const bool hihat = role == PieceRole::hihat;
    const float threshold = role == PieceRole::ride ? 0.3f : 1.5f;
    const int limit = settings.rehitLimit;
    for (int i = 0; i < activeVoiceCount; ++i)
    {
        Voice& v = *activeVoices[i];
        if (v.pieceIndex != piece || v.cut != 0 || v.layered != 0 || v.bandSet < 0)
            continue;
        auto& t = render.bandTrackers[(std::size_t)v.bandSet];
        // A running choke has already taken its levels with the ducks of its start, so it gets no
        // new duck and no re-hit count.
        if (t.choking != 0)
            continue;
        std::array<float, 4> effective{};
        for (int k = 0; k < 4; ++k)
        {
            const float e = laneBandEnergy (t, k, v.level);
            const float gain = t.bandGain[(std::size_t)k];
            // The energy includes the ducks reached so far, so repeated hits compare with what the
            // voice still sounds like.
            effective[(std::size_t)k] = e * gain * gain;
            const float r = effective[(std::size_t)k] / (energies[(std::size_t)k] * levelSquared + 1e-20f);
            // For a hi-hat the louder old band is ducked more, for other pieces less. With
            // threshold 1.5 and r = 3, a hi-hat band drops 1.5 x 3 / 4 = 1.125 dB and a cymbal
            // band 1.5 / 4 = 0.375 dB.
            const float db = hihat ? -threshold * r / (r + 1.0f) : -threshold / (r + 1.0f);
            const float target = gain * std::pow (10.0f, db / 20.0f);
            // The ramp starts from the gain reached now, so a hit during an earlier ramp replaces
            // what was left of it without a jump.
            t.gainStep[(std::size_t)k] = (target - gain) / (float)bandRampBlocks;
        }
        t.rampBlocks = bandRampBlocks;
        if (!hihat || limit <= 0)
            continue;
        const float strongest = *std::max_element (effective.begin(), effective.end());
        // Bands more than 30 dB under the strongest are left out, or a nearly empty band could set
        // the ratio when the new hit has little energy there.
        const float floor = 0.001f * strongest;
        float z = 0.0f;
        for (int k = 0; k < 4; ++k)
            if (effective[(std::size_t)k] >= floor)
                z = std::max (z,
                              effective[(std::size_t)k] / (energies[(std::size_t)k] * levelSquared + 1e-20f));
        // A re-hit counts only if no considered band of the old voice has more than twice the new
        // hit's energy. With a limit of 3, the third such hit cuts the voice.
        if (z <= 2.0f && ++v.rehits >= limit)
        {
            v.cut = 1;
            // The piece must not go on holding a voice that is being cut.
            if (heldVoice[(std::size_t)piece] == &v)
                heldVoice[(std::size_t)piece] = nullptr;
            // A fade of 10 ms at 48000 Hz is 480 frames; the minimum of 1 covers a zero setting.
            const auto frames = (std::uint32_t)std::max<long> (
                std::lround (settings.rehitFadeMs * 0.001 * settings.sampleRate), 1);
            v.closeFade.shortenTo (frames);
            v.farFade.shortenTo (frames);
        }
    }
}

// The voice must have a band set, because its index is used here unchecked.
void Engine::chokeBandSet (Voice& voice, float speed) noexcept
{
    auto& t = render.bandTrackers[(std::size_t)voice.bandSet];
    // The choke's time runs from this frame of the voice's life; a faster choke takes over here.
    startChoke (t, t.frames, speed, settings.sampleRate);
    // The levels are taken once, at the first choke. A faster choke later changes the timing only,
    // and the floors go on being judged against the first levels.
    if (t.choking == 0)
    {
        const float l = 20.0f * std::log10 (std::max (voice.level, 1e-9f));
        const auto meanOverKind = [&] (int kind, int band, bool anyWhenNone)
        {
            float sum = 0.0f;
            int lanes = 0;
            for (int lane = 0; lane < t.laneCount; ++lane)
                if (t.laneKinds[(std::size_t)lane] == kind)
                {
                    sum += scaledEnergy (t, lane, band);
                    ++lanes;
                }
            // Without a room lane the room level falls back to the mean of all the lanes. The
            // divisor of at least 1 covers a voice with no lanes.
            if (lanes == 0 && anyWhenNone)
                for (int lane = 0; lane < t.laneCount; ++lane, ++lanes)
                    sum += scaledEnergy (t, lane, band);
            return sum / (float)std::max (lanes, 1);
        };
        // The voice level goes into the room levels here, while the lane levels below leave it out
        // because chokeGains adds it itself.
        for (int k = 0; k < 4; ++k)
            t.roomLevelDb[(std::size_t)k] = 10.0f * std::log10 (meanOverKind (2, k, true) + 1e-20f) + l;
        for (int lane = 0; lane < t.laneCount; ++lane)
            for (int k = 0; k < 4; ++k)
            {
                t.laneLevelDb[(std::size_t)lane][(std::size_t)k] =
                    10.0f * std::log10 (meanOverKind (t.laneKinds[(std::size_t)lane], k, false) + 1e-20f);
                t.laneEnergySnapshot[(std::size_t)lane][(std::size_t)k] = scaledEnergy (t, lane, k);
            }
        float weighted = 0.0f, weights = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            weighted +=
                t.bandWeights[(std::size_t)k] * t.bandGain[(std::size_t)k] * t.bandGain[(std::size_t)k];
            weights += t.bandWeights[(std::size_t)k];
        }
        // This is the root mean square of the band gains, weighted by the take's band energies.
        // Weights 3 and 1 with gains 1 and 0.5 give sqrt (3.25 / 4), about 0.90.
        t.weightedGain = weights > 0.0f ? std::sqrt (weighted / weights) : t.bandGain[0];
        t.choking = 1;
    }
    // The render pulls the bands down (see BandChoke.h); the fade lanes close the voice by the
    // block's longest choke time at this speed, whatever the bands still hold.
    const double longest = (double)DampBlock{t.damp}.longestSeconds() / (double)t.chokeSpeed;
    // The speed is read after startChoke, so a slower request during a choke still uses the
    // running speed. A longest time of 2 s at speed 2 and 48000 Hz gives 48000 frames.
    const auto frames = (std::uint32_t)std::max<long> (std::lround (longest * settings.sampleRate), 1);
    voice.closeFade.shortenTo (frames);
    voice.farFade.shortenTo (frames);
}
} // namespace halvek::sampler
