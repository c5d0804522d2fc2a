// Plain voices: allocation with stealing at the voice limit, the voice start with its stems,
// envelopes, delays, routing and streams, the release of a voice, whether anything still sounds
// and the engine's silence.
#include "sampler/engine/Engine.h"
#include "sampler/engine/SequenceRead.h"
#include "sampler/render/EnvelopeCurve.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
// Clearing the pointer makes a second call harmless, so a stream is not released twice.
void cancelStream (SampleCursor& cursor) noexcept
{
    if (cursor.stream != nullptr && cursor.streamer != nullptr)
        Streamer::release (*cursor.stream);
    cursor.stream = nullptr;
}

// Frames held in memory at the start of the sample, as opposed to sample.frames, its whole length.
// Gives 0 for a sample without channels.
int headFrames (const SampleData& sample) noexcept
{
    return sample.channels.empty() ? 0 : sample.channels.front().frames;
}
} // namespace

// Takes a voice from the free list and appends it to the active list, which thus runs from oldest
// to newest. Returns null only when the pool has neither a free nor an active voice.
Voice* Engine::allocVoice() noexcept
{
    if (activeVoiceCount > 0)
    {
        int uncut = 0;
        // Voices already fading out from an earlier steal do not count towards the limit,
        // otherwise each new hit would steal again for the same overrun.
        for (int i = 0; i < activeVoiceCount; ++i)
            uncut += activeVoices[i]->cut == 0 ? 1 : 0;
        if (uncut >= settings.voiceLimit)
            for (int i = 0; i < activeVoiceCount; ++i)
            {
                Voice& oldest = *activeVoices[i];
                if (oldest.cut != 0)
                    continue;
                oldest.cut = 1;
                // A voice being stolen must no longer be reachable as the held voice of its piece.
                if (oldest.pieceIndex >= 0 && heldVoice[(std::size_t) oldest.pieceIndex] == &oldest)
                    heldVoice[(std::size_t) oldest.pieceIndex] = nullptr;
                // The stolen voice stays active through a short fade, 2 ms at 48000 Hz, to avoid a
                // click. For that time more voices may run than the limit allows.
                oldest.closeFade.shortenTo (96);
                oldest.farFade.shortenTo (96);
                break;
            }
    }
    if (voiceFreeList == nullptr)
    {
        if (activeVoiceCount == 0)
            return nullptr;
        // With no free voice left there is no time for a fade. The oldest voice ends at once, and
        // its slot is the one taken below.
        releaseVoice (0);
    }
    Voice* v = voiceFreeList;
    // The link has to be read before the voice is reset, which clears next.
    voiceFreeList = v->next;
    ++voicesInUse;
    *v = Voice {};
    ++render.voicesStarted;
    activeVoices[activeVoiceCount++] = v;
    return v;
}

// Finds where the sound begins, in two passes: the peak over all channels, then the earliest frame
// above 5% of it, about 26 dB down. A peak of 0.8 gives a threshold of 0.04. It looks at no more
// than the first half second and only at the head in memory, so it does not wait for a stream.
// Silence gives 0.
std::int64_t Engine::onsetFrame (const SampleData& sample) noexcept
{
    const int frames = std::min (headFrames (sample), (int) (0.5 * sample.rate));
    if (frames <= 0)
        return 0;
    std::array<float, 256> block {};
    float peak = 0.0f;
    for (const auto& channel : sample.channels)
        for (int from = 0; from < frames; from += (int) block.size())
        {
            const int n = std::min ((int) block.size(), frames - from);
            SampleData::readHead (channel, from, n, block.data());
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (block[(std::size_t) i]));
        }
    if (peak <= 0.0f)
        return 0;
    std::int64_t first = frames;
    // Later channels are scanned only up to the earliest onset found so far, since a later frame
    // cannot change the result.
    for (const auto& channel : sample.channels)
        for (int from = 0; from < frames && from < first; from += (int) block.size())
        {
            const int n = std::min ((int) block.size(), frames - from);
            SampleData::readHead (channel, from, n, block.data());
            for (int i = 0; i < n; ++i)
                if (std::abs (block[(std::size_t) i]) > 0.05f * peak)
                {
                    first = std::min<std::int64_t> (first, from + i);
                    break;
                }
        }
    return first;
}

// Sets up a voice for one take, or returns null when no voice can be had. From here on the voice
// holds a use count on the prepared piece, which releaseVoice gives back.
Voice* Engine::startVoice (PreparedPiece& prepared, int piece, int articulation, const PreparedPiece::Take& take,
                           float level) noexcept
{
    Voice* v = allocVoice();
    if (v == nullptr)
        return nullptr;
    prepared.useCount.fetch_add (1, std::memory_order_acq_rel);
    v->piece = &prepared;
    v->pieceIndex = piece;
    v->level = level;
    v->articulation = articulation;
    v->channels = std::min ((int) take.samples.size(), Voice::maxStems);

    const auto& pieceRecord = kit->pieces[(std::size_t) piece];
    const auto stems = pieceRecord.stems.size();
    v->filterBase = (std::int64_t) stemFilterBase[(std::size_t) piece];
    if (articulation >= 0 && (std::size_t) articulation < prepared.articulations.size())
    {
        // Filters lie in blocks of one per stem: block 0 for the piece itself, then one per named
        // articulation. With 3 stems, a match at j = 1 adds 6. The match goes by id because the
        // index refers to the prepared piece's list, not this one; without a match the piece's own
        // block stays.
        const auto& names = articulationNames[(std::size_t) piece];
        const auto& id = prepared.articulations[(std::size_t) articulation].id;
        for (std::size_t j = 0; j < names.size(); ++j)
            if (names[j] == id)
            {
                v->filterBase += (std::int64_t) ((j + 1) * stems);
                break;
            }
    }

    const float pitch = mixState.piecePitch.empty() ? 0.0f : mixState.piecePitch[(std::size_t) piece].load (std::memory_order_relaxed);
    // Pitch is in semitones: 12 doubles the speed and -12 halves it.
    const double r = pitch == 0.0f ? 1.0 : std::pow (2.0, (double) pitch / 12.0);
    const double rate = settings.sampleRate;
    v->position = 0;
    v->pitchJob = 0;
    v->pitchJobIndex = -1;

    if (streamPool != nullptr)
    {
        // A piece pitched with a natural pitch mode reads its stems through a pitch job of the
        // stream pool; a refused job leaves the voice on plain resampling.
        PitchSettings setup;
        const bool given = readPitchSetup (piece, setup);
        std::int64_t jobLength = 0;
        if (given && pitch != 0.0f && setup.pitchMode != 0)
            startVoicePitchJob (*v, prepared, take, setup, pitch, jobLength);
        v->naturalSetting = mixState.naturalPitchSetting.load (std::memory_order_relaxed);
        if (v->naturalSetting != 0 && given)
        {
            // With natural pitch on, alignFrames comes from the job itself or, for plain
            // resampling, from hold plus ramp time plus the onset of the first stem that has a
            // sample. The onset is divided by the speed because a faster stem reaches it sooner.
            // Hold 10 ms, ramp 20 ms and an onset at 480 give about 1920 frames at 48000 Hz and
            // speed 1.
            if (v->pitchJob != 0)
                v->alignFrames = jobLength;
            else
                for (int c = 0; c < v->channels; ++c)
                    if (const auto* sample = take.samples[(std::size_t) c].sample)
                    {
                        const double speed = take.samples[(std::size_t) c].speed * r;
                        v->alignFrames = (std::int64_t) std::ceil ((setup.pitchHoldMs + setup.pitchRampMs) * 0.001 * rate
                                                                   + (double) onsetFrame (*sample) / speed);
                        break;
                    }
        }
    }

    // Offline rendering has its own quality setting. The clamp protects the table lookup below.
    const int quality = std::clamp (qualities[offline.load (std::memory_order_relaxed) != 0 ? 1 : 0].load (std::memory_order_relaxed),
                                    0, resamplingQualities - 1);
    const auto& tableList = sincTables()[(std::size_t) quality];
    const auto first = mixState.firstStem.empty() ? 0 : mixState.firstStem[(std::size_t) piece];
    for (int c = 0; c < v->channels; ++c)
    {
        const auto& stemSample = take.samples[(std::size_t) c];
        const SampleData* sample = stemSample.sample;
        const double speed = stemSample.speed * r;
        auto& cursor = v->cursors[(std::size_t) c];
        // Plain resampling stops at four times the speed, so a stem of speed 1 still plays at 24
        // semitones up but is silent at 25. A pitch job has no such limit.
        v->channelActive[(std::size_t) c] = (sample != nullptr && (speed <= 4.0 || v->pitchJob != 0)) ? 1 : 0;
        if (v->pitchJob != 0)
            cursor.sample = sample; // read by the job's splice reader; the cursor gives the channel count
        else if (v->channelActive[(std::size_t) c] != 0)
        {
            cursor.sample = sample;
            cursor.table = chooseSincTable (tableList, speed);
            cursor.speed = speed;
            cursor.position = 0.0;
            cursor.streamer = streamer.get();
            cursor.stream = nullptr;
            // A stream is needed only for frames beyond the head; shorter samples play entirely
            // from memory.
            if (streamer != nullptr && sample->frames > headFrames (*sample))
                cursor.stream = streamer->acquire (*sample);
        }
        else
            cancelStream (cursor);
        const bool stereoStem = (std::size_t) c < stems && pieceRecord.stems[(std::size_t) c].stereo;
        // A stereo stem feeds two sides even when its sample is mono (the render spreads it).
        v->channelOutputs[(std::size_t) c] = stereoStem ? 2 : 1;

        // The mixer keeps the stems of all pieces in one flat list, so the index is the piece's
        // first stem plus the channel. A channel without an entry there is switched off below.
        const auto x = (std::size_t) (first + (std::uint64_t) c);
        if ((std::size_t) c < stems && x < mixState.stemBus.size())
        {
            v->channelDelay[(std::size_t) c] = MixState::stemDelayFrames (mixState.stemDelayMs[x].load (std::memory_order_relaxed), rate);
            v->channelBus[(std::size_t) c] = mixState.stemBus[x];
            auto& envelope = v->envelopes[(std::size_t) c];
            readStemEnvelope (mixState.stemEnvelope[x], envelope);
            envelope.sustainLevel = 1.0f;
            envelope.releaseOverridden = 0;
            if (prepared.variantIndex >= 0 && (std::size_t) prepared.variantIndex < pieceRecord.variants.size())
            {
                const auto& envelopes = pieceRecord.variants[(std::size_t) prepared.variantIndex].envelopes;
                if ((std::size_t) c < envelopes.size())
                {
                    const auto& own = envelopes[(std::size_t) c];
                    // A negative release time means that the variant sets none, while 0 counts as
                    // set and cuts off at once. The sustain is a gain on the whole envelope: -20
                    // dB gives 0.1.
                    if (own.sustainDb != 0.0f || own.releaseMs >= 0.0f)
                    {
                        envelope.sustainLevel = std::pow (10.0f, own.sustainDb / 20.0f);
                        if (own.releaseMs >= 0.0f)
                        {
                            envelope.releaseMs = own.releaseMs;
                            // envelopeGain runs its release curve only with this flag set, so the
                            // mixer's release time alone does not make a key release fade the
                            // stem.
                            envelope.releaseOverridden = 1;
                        }
                    }
                }
            }
        }
        else
            v->channelActive[(std::size_t) c] = 0;
        v->filterState[(std::size_t) c].fill (0.0f);
    }
    return v;
}

// Ends a voice at once, without a fade, and returns all it holds: pitch job or streams, band set,
// use count and the pointers to it. An index outside the active list is ignored.
void Engine::releaseVoice (int index) noexcept
{
    if (index < 0 || index >= activeVoiceCount)
        return;
    Voice* v = activeVoices[index];
    if (v->pitchJob != 0 && streamPool != nullptr)
        releaseVoicePitchJob (*v);
    else
        for (int k = 0; k < v->channels; ++k)
            cancelStream (v->cursors[(std::size_t) k]);
    if (v->bandSet >= 0)
        freeBandSets[(std::size_t) freeBandSetCount++] = v->bandSet;
    // The count drops only after the job or streams are given up, because from then on this voice
    // no longer keeps the prepared piece in use.
    if (v->piece != nullptr)
        const_cast<PreparedPiece*> (v->piece)->useCount.fetch_sub (1, std::memory_order_acq_rel);
    if (v->pieceIndex >= 0 && heldVoice[(std::size_t) v->pieceIndex] == v)
        heldVoice[(std::size_t) v->pieceIndex] = nullptr;
    if (auditionVoice == v)
        auditionVoice = nullptr;
    // The gap is closed by shifting instead of swapping in the last voice: allocVoice relies on
    // the oldest-first order to choose what to steal. Indices above the released one move down by
    // one.
    for (int i = index; i + 1 < activeVoiceCount; ++i)
        activeVoices[i] = activeVoices[i + 1];
    --activeVoiceCount;
    v->next = voiceFreeList;
    voiceFreeList = v;
    --voicesInUse;
}

// Stops everything without fades. Queued hits and rolls are cleared along with the voices, so
// nothing left over starts a new sound afterwards.
void Engine::silence() noexcept
{
    wake();
    pendingHitCount = 0;
    triggerState.rolls.clear();
    auditionSlot.exchange (nullptr, std::memory_order_acq_rel);
    auditionStop.store (false, std::memory_order_relaxed);
    auditionPlaying.store (false, std::memory_order_relaxed);
    // Released from the end, so that no remaining voice has to be shifted.
    while (activeVoiceCount > 0)
        releaseVoice (activeVoiceCount - 1);
    for (int i = 0; i < retiredInUseCount; ++i)
    {
        PreparedPiece* piece = retiredInUse[(std::size_t) i];
        // Natural slots are stopped while the engine still counts as a user of the retired piece;
        // the count is given back afterwards.
        if (piece->natural != nullptr)
            stopNaturalSlots (*piece);
        piece->useCount.fetch_sub (1, std::memory_order_acq_rel);
        retiredInUse[(std::size_t) i] = nullptr;
    }
    retiredInUseCount = 0;
    // Live pieces only have their slots stopped. They stay loaded, and their use count is not
    // changed here.
    for (auto* piece : livePieces)
        if (piece != nullptr && piece->natural != nullptr)
            stopNaturalSlots (*piece);
}

// Also true while something is still to come: a queued hit, a waiting audition, or a held roll
// between two of its hits.
bool Engine::sounding() const noexcept
{
    if (activeVoiceCount > 0 || pendingHitCount > 0 || !triggerState.rolls.empty() ||
        auditionVoice != nullptr || auditionSlot.load (std::memory_order_relaxed) != nullptr)
        return true;
    // Retired pieces can still ring in their natural slots, which do not appear among the active
    // voices.
    for (int i = 0; i < retiredInUseCount; ++i)
        if (naturalSounding (*retiredInUse[(std::size_t)i]))
            return true;
    for (const auto* piece : livePieces)
        if (piece != nullptr && naturalSounding (*piece))
            return true;
    return false;
}
} // namespace halvek::sampler
