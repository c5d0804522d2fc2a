// The pending-hit executor: chokes, grabs and hits choose articulation, alteration, layer and take,
// apply fade rules and the hi-hat and cymbal rules, log the hit and start voices; key release and
// auditions.
#include "sampler/engine/Engine.h"
#include "sampler/engine/FundamentalEstimation.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
// Round-robin start indices for 2..12 takes: 50 entries each.
constexpr std::uint8_t robinStarts[11][50] = {
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
     1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 0, 2, 0, 1, 0, 2, 1, 0, 2, 1, 2, 1, 2, 1, 2, 0,
     2, 1, 0, 1, 2, 1, 0, 1, 2, 1, 2, 1, 2, 1, 2, 1, 0, 1, 2, 1, 0, 2, 0, 2, 0},
    {0, 1, 2, 3, 0, 2, 3, 0, 2, 3, 1, 0, 2, 1, 3, 2, 0, 3, 1, 2, 0, 3, 2, 0, 3,
     1, 2, 0, 3, 2, 1, 0, 2, 3, 1, 0, 3, 2, 0, 1, 2, 3, 0, 2, 1, 0, 3, 2, 1, 3},
    {0, 1, 2, 3, 4, 2, 3, 0, 4, 1, 3, 0, 1, 2, 3, 4, 1, 2, 4, 1, 2, 3, 1, 4, 2,
     1, 0, 4, 1, 3, 2, 0, 4, 2, 3, 0, 2, 4, 3, 2, 0, 3, 4, 0, 1, 2, 0, 3, 4, 2},
    {0, 1, 2, 3, 4, 5, 1, 3, 0, 5, 2, 4, 0, 3, 5, 4, 0, 1, 2, 5, 0, 1, 4, 5, 2,
     3, 0, 1, 2, 4, 5, 1, 0, 3, 4, 1, 2, 0, 3, 4, 2, 0, 1, 4, 5, 0, 1, 3, 2, 5},
    {0, 1, 2, 3, 4, 5, 6, 0, 2, 5, 6, 0, 4, 2, 3, 6, 0, 5, 2, 1, 0, 3, 4, 6, 5,
     3, 0, 1, 6, 3, 5, 1, 4, 2, 3, 1, 6, 5, 4, 3, 2, 6, 5, 3, 4, 0, 1, 3, 2, 6},
    {0, 1, 2, 3, 4, 5, 6, 7, 0, 4, 5, 2, 6, 7, 3, 5, 1, 4, 2, 3, 6, 1, 4, 2, 7,
     5, 3, 4, 1, 6, 7, 5, 3, 0, 4, 2, 7, 5, 0, 4, 1, 2, 6, 0, 5, 1, 2, 6, 3, 4},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 1, 4, 3, 0, 2, 1, 8, 6, 3, 7, 1, 5, 4, 6, 7,
     1, 8, 5, 2, 3, 6, 4, 7, 2, 1, 3, 5, 8, 6, 7, 3, 1, 5, 0, 7, 2, 3, 6, 5, 7},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 6, 7, 4, 5, 8, 9, 3, 0, 1, 2, 8, 9, 5,
     6, 4, 7, 8, 3, 2, 9, 4, 1, 7, 8, 0, 6, 5, 2, 3, 4, 1, 7, 5, 0, 9, 4, 8, 6},
    {0, 1, 2, 3, 4, 5,  6, 7, 8, 9, 10, 5, 3, 7, 0,  6, 9, 1, 4, 2, 5, 3, 9, 7, 8,
     6, 4, 2, 3, 1, 10, 5, 9, 4, 6, 7,  8, 1, 5, 10, 6, 4, 0, 8, 2, 3, 1, 4, 5, 7},
    {0, 1,  2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 5, 2, 1,  3, 0, 8, 7, 11, 9, 5, 3, 1,  0,
     2, 10, 7, 6, 8, 9, 1, 3, 0, 4, 11, 2,  9, 5, 10, 8, 3, 7, 4, 2,  6, 0, 5, 10, 9},
};

// Exactly 0 dB answers 1 without calling pow, so an unset trim costs nothing and changes no bits;
// otherwise 20 dB gives 10 and -20 dB gives 0.1.
float dbToGain (float db) noexcept
{
    return db == 0.0f ? 1.0f : std::pow (10.0f, db / 20.0f);
}

bool contains (std::string_view text, std::string_view part) noexcept
{
    return text.find (part) != std::string_view::npos;
}
} // namespace

// The whole name must match, unlike the substring tests on "Open" and "Closed". executeHit uses it
// to recognise a hit that chokes, and chokeVoices with selection 2 uses it to spare choke sounds
// that are already playing.
bool Engine::isChokeName (std::string_view name) noexcept
{
    return name == "Choke" || name == "ChokeShort" || name == "ChokeLong";
}

// Trim times a cubic velocity curve whose depth is s. With s = 1, velocity 127 gives x = 1,
// velocity 64 gives 0.5 and so a gain of 0.125, and velocity 1 gives 0. With s = 0.5, velocity 1
// still leaves x = 0.5. A depth of 0 makes every velocity play at the trim alone.
float Engine::velocityGain (int piece, int velocity) const noexcept
{
    const float trim = trimDb[(std::size_t)piece].load (std::memory_order_relaxed);
    const float t = dbToGain (trim);
    const float s = velocityVolume[(std::size_t)piece].load (std::memory_order_relaxed);
    if (s == 0.0f)
        return t;
    const float v = (float)std::clamp (velocity, 1, 127);
    const float x = 1.0f - s * (1.0f - (v - 1.0f) / 126.0f);
    return t * x * x * x;
}

// An unknown name falls back to the first alteration, so -1 means only that the articulation has
// none; executeHit then drops the hit.
int Engine::findAlteration (const PreparedPiece& prepared, int articulation, std::string_view name) noexcept
{
    const auto& alterations = prepared.articulations[(std::size_t)articulation].alterations;
    if (alterations.empty())
        return -1;
    for (std::size_t i = 0; i < alterations.size(); ++i)
        if (alterations[i].id == name)
            return (int)i;
    return 0;
}

// Both ends of a layer's range are inclusive and the first match wins where ranges overlap. A
// velocity that falls in a gap gives -1, and the hit is dropped rather than moved to a
// neighbouring layer.
int Engine::findLayer (const PreparedPiece& prepared, int articulation, int alteration, int velocity) noexcept
{
    const auto& layers =
        prepared.articulations[(std::size_t)articulation].alterations[(std::size_t)alteration].layers;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].low <= velocity && velocity <= layers[i].high)
            return (int)i;
    return -1;
}

// Bit 0 of `ready` is the flag that the take can be played. Takes without a load index or without
// a flag are left alone, as are those already ready. The request's result is discarded, so a
// caller must test the flag again before playing.
void Engine::requestTake (const PreparedPiece::Take& take) noexcept
{
    if (take.loadIndex < 0 || take.ready == nullptr ||
        (take.ready->load (std::memory_order_acquire) & 1) != 0)
        return;
    (void)requestUrgentLoad (take.loadIndex);
}

// A rule that names the articulation beats a catch-all rule wherever it stands in the list: the
// first named match returns at once, while catch-alls are only remembered.
const Rule* Engine::findFadeRule (int piece, std::string_view name) const noexcept
{
    const Rule* fallback = nullptr;
    for (const auto& rule : pieceRules[(std::size_t)piece])
    {
        if (rule.allArticulations)
        {
            // Later catch-all rules overwrite earlier ones, so the last in the list is the
            // fallback.
            fallback = &rule;
            continue;
        }
        for (const auto& articulation : rule.articulations)
            if (articulation == name)
                return &rule;
    }
    // Grabs and chokes act only through a rule that names them. Without this test a catch-all rule
    // meant for hits would also fade the piece on every grab.
    if (name == "grab" || name == "choke")
        return nullptr;
    return fallback;
}

// Shortens the fades of voices already sounding, so executeHit calls it before the new voice
// starts. Guarded rules apply only while classicFades is on.
void Engine::applyFadeRule (const Rule& rule, int piece, int velocity) noexcept
{
    if (rule.fadeMode == FadeMode::other || (rule.guarded && !classicFades.load (std::memory_order_relaxed)))
        return;
    const double rate = settings.sampleRate;
    const auto frames = [&] (float low, float perStep)
    {
        // Milliseconds grow linearly as velocity falls from 127. With low = 50, perStep = 2 and
        // velocity 100 the fade is 2 * 27 + 50 = 104 ms, or 4992 frames at 48 kHz. The minimum of
        // 1 keeps a negative or tiny result from becoming zero or wrapping round in the unsigned
        // type.
        return (std::uint32_t)std::max<long> (
            std::lround ((perStep * (float)(127 - velocity) + low) * 0.001 * rate), 1);
    };
    const auto close = frames (rule.closeLow, rule.closeHigh);
    const auto far = frames (rule.farLow, rule.farHigh);
    // In this mode every voice of the piece that was started under a marking rule fades; in the
    // remaining modes only the one voice remembered in heldVoice does.
    if (rule.fadeMode == FadeMode::marks)
    {
        for (int i = 0; i < activeVoiceCount; ++i)
        {
            Voice& v = *activeVoices[i];
            if (v.pieceIndex == piece && v.marked != 0)
            {
                v.closeFade.shortenTo (close);
                v.farFade.shortenTo (far);
            }
        }
        return;
    }
    if (Voice* held = heldVoice[(std::size_t)piece])
    {
        held->closeFade.shortenTo (close);
        held->farFade.shortenTo (far);
    }
}

// Turns an open articulation and its velocity into a choke speed for chokeVoices. The wider the
// opening and the softer the hit, the lower the speed and the longer the older voices' fade. The
// result stays between about 0.1 and 0.8, so it is never zero where chokeVoices divides by it.
float Engine::openAmount (const PreparedPiece& prepared, std::string_view articulation, int velocity) noexcept
{
    // Answers -1 without "Open" in the name, 0 when no digit follows it, and otherwise that single
    // digit; "Open12" reads as 1.
    const auto digitAfterOpen = [] (std::string_view name) -> int
    {
        const auto at = name.find ("Open");
        if (at == std::string_view::npos)
            return -1;
        const auto next = at + 4;
        if (next < name.size() && name[next] >= '0' && name[next] <= '9')
            return name[next] - '0';
        return 0;
    };
    // The highest digit among the piece's articulations sets the scale. With Open1 to Open5, d is
    // 5, and Open3 gives c = 2 / 4 = 0.5; at velocity 127 the answer is then 0.5. Starting at 1
    // leaves c at 0 for a piece without numbered openings, which also avoids dividing by d - 1 =
    // 0.
    int d = 1;
    for (const auto& a : prepared.articulations)
        d = std::max (d, digitAfterOpen (a.id));
    float c = 0.0f;
    if (d >= 2)
    {
        // A name without a digit, or with 0, counts as the first opening.
        int o = digitAfterOpen (articulation);
        if (o <= 0)
            o = 1;
        c = (float)(o - 1) / (float)(d - 1);
    }
    return (0.8f - 0.6f * c) * (0.5f + 0.5f * (float)std::clamp (velocity, 1, 127) / 127.0f);
}

// Selection 0 takes every eligible voice, 1 the open ones and "FootCircus", 2 all but the choke
// sounds. The plain fade lasts 30 ms divided by speed: 1440 frames at 48 kHz for speed 1, 2880 for
// 0.5. Speed must be above zero.
void Engine::chokeVoices (int piece, int selection, float speed) noexcept
{
    const auto frames =
        (std::uint32_t)std::max<long> (std::lround (30.0 / (double)speed * 0.001 * settings.sampleRate), 1);
    for (int i = 0; i < activeVoiceCount; ++i)
    {
        Voice& v = *activeVoices[i];
        // Voices already cut are not choked a second time, and layered ones are left to ring. The
        // piece pointer is needed for the name lookup below.
        if (v.pieceIndex != piece || v.cut != 0 || v.layered != 0 || v.piece == nullptr)
            continue;
        // The name stays empty when the articulation index is out of range; selection 1 then
        // passes the voice over, while selections 0 and 2 take it.
        std::string_view name;
        if (v.articulation >= 0 && (std::size_t)v.articulation < v.piece->articulations.size())
            name = v.piece->articulations[(std::size_t)v.articulation].id;
        bool taken = true;
        if (selection == 1)
            taken = (name.size() >= 4 && contains (name, "Open")) || name == "FootCircus";
        else if (selection == 2)
            taken = !isChokeName (name);
        if (!taken)
            continue;
        // A voice with a band set is choked through it; only voices without one have their close
        // and far fades shortened directly.
        if (v.bandSet >= 0)
            chokeBandSet (v, speed);
        else
        {
            v.closeFade.shortenTo (frames);
            v.farFade.shortenTo (frames);
        }
    }
}

// Carries out one queued entry: kind 1 chokes, kind 2 grabs, anything else is a hit. A hit picks
// its take, checks that it is loaded, logs it, quiets older voices and only then starts its own
// voice. That order matters: the loops over active voices would otherwise fade the new hit along
// with the old ones.
void Engine::executeHit (const PendingHit& entry) noexcept
{
    const int p = entry.piece;
    if (p < 0 || p >= pieceCount())
        return;
    const int role = (int)kit->pieces[(std::size_t)p].role;
    // Mode 1 is the instrument's rule set; mode 0 treats hi-hats and cymbals like every other
    // piece; mode 2 is monophonic: every choke, grab and hit first cuts the piece's voices.
    const int mode = ruleMode.load (std::memory_order_relaxed);
    // True for roles 3 to 5, which use chokeVoices and masking in place of the fade rules. It also
    // holds in mode 2, where voices of these roles still get their band tracker and shaper.
    const bool hat = mode != 0 && (role == 3 || role == 4 || role == 5);
    const auto cutPiece = [this, p]
    {
        for (int i = 0; i < activeVoiceCount; ++i)
        {
            Voice& v = *activeVoices[i];
            if (v.pieceIndex == p)
            {
                // The length is fixed in frames, not time: 96 frames are 2 ms at 48 kHz and 1 ms
                // at 96 kHz. Unlike chokeVoices, this reaches layered voices too.
                v.closeFade.shortenTo (96);
                v.farFade.shortenTo (96);
            }
        }
    };

    const auto log = [&] (int articulation, int alteration, int layer, int take, bool choke)
    {
        // The log is a ring that this function writes and another side empties. When it is full
        // the new record is dropped and counted, so unread records are never overwritten and the
        // audio side never waits.
        const auto write = hitLogWrite.load (std::memory_order_relaxed);
        if (write - hitLogRead.load (std::memory_order_acquire) >= (std::uint32_t)hitLogSize)
        {
            hitLogDropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        auto& record = hitLog[write % hitLogSize];
        record.time = (std::uint64_t)entry.due;
        record.piece = p;
        record.articulation = articulation;
        record.alteration = alteration;
        record.velocity = entry.velocity;
        record.choke = choke ? 1 : 0;
        record.layer = layer;
        record.take = take;
        // Must stay after the record's fields are filled in: the release store publishes them, so
        // a reader that loads the index with acquire sees a complete record.
        hitLogWrite.store (write + 1, std::memory_order_release);
    };

    // In this mode a grab cuts the piece whether or not it is armed, and it writes no log record.
    if (mode == 2 && (entry.kind == 1 || entry.kind == 2))
    {
        if (entry.kind == 1 && entry.layered == 0)
            log (-1, -1, -1, -1, true);
        cutPiece();
        return;
    }
    if (entry.kind == 2)
    {
        // A grab works once per hit: a hit that is not layered arms it, and the first grab disarms
        // it even if no rule was found. Repeated grabs then do nothing until the piece is struck
        // again.
        if (grabArmed[(std::size_t)p] == 0)
            return;
        if (hat)
            chokeVoices (p, 0, 1.0f);
        else if (const Rule* rule = findFadeRule (p, "grab"))
            applyFadeRule (*rule, p, entry.velocity);
        grabArmed[(std::size_t)p] = 0;
        return;
    }
    if (entry.kind == 1)
    {
        if (entry.layered == 0)
            log (-1, -1, -1, -1, true);
        if (hat)
            chokeVoices (p, 0, 1.0f);
        else if (const Rule* rule = findFadeRule (p, "choke"))
            applyFadeRule (*rule, p, entry.velocity);
        return;
    }

    // On these roles the long choke only silences what is ringing; no take is chosen and no voice
    // starts. It is handled ahead of the live-piece lookup, so it works without a live piece.
    if (hat && (role == 4 || role == 5) && entry.layered == 0 && entry.articulationName == "ChokeLong")
    {
        log (-1, -1, -1, -1, true);
        chokeVoices (p, 0, 1.0f);
        return;
    }
    PreparedPiece* s = livePieces[(std::size_t)p];
    if (s == nullptr)
        return;

    int articulation = -1, alteration = -1, layer = -1, takeIndex = -1;
    // An entry with a take index, as auditionCommand queues, bypasses the velocity layers, the
    // round robin and the skip flags. All four indices are checked here against the piece that is
    // live now, which may differ from the one at queueing time; auditionCommand leaves layer and
    // take unchecked.
    if (entry.takeIndex >= 0)
    {
        articulation = entry.articulation;
        alteration = entry.alteration;
        layer = entry.layerIndex;
        takeIndex = entry.takeIndex;
        if (articulation < 0 || (std::size_t)articulation >= s->articulations.size())
            return;
        const auto& alterations = s->articulations[(std::size_t)articulation].alterations;
        if (alteration < 0 || (std::size_t)alteration >= alterations.size())
            return;
        const auto& layers = alterations[(std::size_t)alteration].layers;
        if (layer < 0 || (std::size_t)layer >= layers.size())
            return;
        if ((std::size_t)takeIndex >= layers[(std::size_t)layer].takes.size())
            return;
    }
    else
    {
        articulation = findArticulation (*s, entry.articulationName.data(), entry.articulationName.size());
        if (articulation < 0 || (std::size_t)articulation >= s->articulations.size())
            return;
        alteration = findAlteration (*s, articulation, entry.alterationName);
        if (alteration < 0)
            return;
        layer = findLayer (*s, articulation, alteration, entry.velocity);
        if (layer < 0)
            return;
        const auto& chosen = s->articulations[(std::size_t)articulation].alterations[(std::size_t)alteration];
        const auto& takes = chosen.layers[(std::size_t)layer].takes;
        const int n = (int)takes.size();
        if (n == 0)
            return;
        int start = 0;
        // The counter belongs to the group, so alterations that share a group advance it together,
        // even when the layer has a single take.
        if (chosen.robinGroup >= 0 && (std::size_t)chosen.robinGroup < robinCounters.size())
        {
            auto& counter = robinCounters[(std::size_t)chosen.robinGroup];
            // It steps before it is read and wraps from 49 to 0. With 3 takes and the counter
            // going from 3 to 4, the second table row gives start 2. Above 12 takes there is no
            // row, and the counter modulo n serves: 20 with 13 takes gives 7.
            counter = (counter + 1) % 50;
            if (n >= 2)
                start = n <= 12 ? robinStarts[n - 2][counter] : counter % n;
        }
        // Walks on from the start, wrapping round, to the first take not flagged to be skipped.
        // With 3 takes, start 2 and take 2 flagged, it tries 2 and settles on 0. If all are
        // flagged, the hit is dropped.
        for (int k = 0; k < n; ++k)
        {
            const int candidate = (start + k) % n;
            if (takes[(std::size_t)candidate].skip == 0)
            {
                takeIndex = candidate;
                break;
            }
        }
        if (takeIndex < 0)
            return;
    }
    const auto& takes = s->articulations[(std::size_t)articulation]
                            .alterations[(std::size_t)alteration]
                            .layers[(std::size_t)layer]
                            .takes;
    const auto& take = takes[(std::size_t)takeIndex];
    if (take.ready != nullptr)
    {
        // Asks for the next take in index order ahead of time, even when the current one is ready.
        // The round robin may still choose a different one next.
        requestTake (takes[(std::size_t) ((takeIndex + 1) % (int)takes.size())]);
        // A take that is not loaded cannot wait for its data here: the hit is counted as missed
        // and stays silent, and the request serves later hits. It returns before the log call, so
        // missed hits are not logged.
        if ((take.ready->load (std::memory_order_acquire) & 1) == 0)
        {
            missedTakes.fetch_add (1, std::memory_order_relaxed);
            requestTake (take);
            return;
        }
    }
    if (entry.layered == 0)
        log (articulation, alteration, layer, takeIndex, false);

    // A linear amplitude; the masking calls below square it, since they pass it with band
    // energies.
    const float level = take.gain * (entry.levelDb == 0.0f ? 1.0f : std::pow (10.0f, entry.levelDb / 20.0f)) *
                        velocityGain (p, entry.velocity);

    // Natural path: a kick, snare or tom with a natural part plays its hits through its slots.
    if (entry.layered == 0 && mode != 0 && s->natural != nullptr &&
        startNaturalHit (*s, p, articulation, alteration, layer, takeIndex, entry.note, level,
                         entry.released != 0))
    {
        // This path returns before the arming at the end, so it must arm the grab itself. When
        // startNaturalHit answers false, the hit carries on as an ordinary voice.
        grabArmed[(std::size_t)p] = 1;
        return;
    }

    // Stays null in mode 2, for layered hits and for roles 3 to 5, so their voices are neither
    // marked nor held.
    const Rule* rule = nullptr;
    if (mode == 2)
        cutPiece();
    else if (entry.layered == 0)
    {
        const std::string_view name = s->articulations[(std::size_t)articulation].id;
        if (!hat)
        {
            rule = findFadeRule (p, name);
            if (rule != nullptr)
                applyFadeRule (*rule, p, entry.velocity);
        }
        else if (role == 3)
        {
            // Closed and foot sounds stop the open ones with the 30 ms choke, and do so without
            // masking.
            if (contains (name, "Closed") || contains (name, "Foot"))
                chokeVoices (p, 1, 1.0f);
            else if (contains (name, "Open"))
            {
                // An open hit fades older open voices more slowly, from about 37 ms up to nearly
                // 300 ms depending on opening and velocity, and then also masks older voices by
                // its own band energies.
                chokeVoices (p, 1, openAmount (*s, name, entry.velocity));
                maskOlderVoices (p, take.bandEnergies, level * level);
            }
            else
                maskOlderVoices (p, take.bandEnergies, level * level);
        }
        else if (isChokeName (name))
            chokeVoices (p, 2, 1.0f);
        else
            maskOlderVoices (p, take.bandEnergies, level * level);
    }

    Voice* v = startVoice (*s, p, articulation, take, level);
    // Without a voice the hit ends here, though it has already been logged and older voices may
    // already be fading.
    if (v == nullptr)
        return;
    v->alteration = alteration;
    v->layer = layer;
    v->take = takeIndex;
    v->layered = entry.layered;
    v->marked = (rule != nullptr && rule->marked) ? 1 : 0;
    v->note = entry.note;
    // A key let go before the hit ran counts as released at the voice's first frame; -1 means
    // still held, and releaseNote later replaces it with the position reached.
    v->releasePosition = entry.released != 0 ? 0 : -1;
    if (hat && entry.layered == 0)
    {
        // The tracker goes first: attachDecayShaper uses the voice's bandSet as its own slot and
        // returns without attaching while that is negative.
        attachBandTracker (*v, take);
        attachDecayShaper (*v, take);
    }
    // Remembers the voice that a later history rule on this piece will fade through applyFadeRule.
    if (rule != nullptr && rule->fadeMode == FadeMode::history && rule->marked && entry.recordHistory != 0)
        heldVoice[(std::size_t)p] = v;
    if (entry.layered == 0)
        grabArmed[(std::size_t)p] = 1;
}

// A note may be sounding, still queued or playing through a natural bank, so all three places are
// told.
void Engine::releaseNote (int note) noexcept
{
    for (int i = 0; i < activeVoiceCount; ++i)
    {
        Voice& v = *activeVoices[i];
        // Only the first release counts; a repeated one must not move the release point forward.
        if (v.note == note && v.releasePosition < 0)
            v.releasePosition = v.position;
    }
    // The voice does not exist yet, so the flag travels with the entry and executeHit turns it
    // into a release position of 0.
    for (int i = 0; i < pendingHitCount; ++i)
        if (pendingHits[i].note == note)
            pendingHits[i].released = 1;
    // Negative notes can match voices and queued hits above but are never passed to the natural
    // banks.
    if (note < 0)
        return;
    for (auto* piece : livePieces)
        if (piece != nullptr && piece->natural != nullptr && piece->natural->bank != nullptr)
            releaseNaturalNote (*piece->natural->bank, note);
    // Replaced pieces that are still in use get the release as well, so their natural notes do not
    // miss it. Entries below the count must not be null, as no test is made here.
    for (int i = 0; i < retiredInUseCount; ++i)
        if (auto* piece = retiredInUse[(std::size_t)i];
            piece->natural != nullptr && piece->natural->bank != nullptr)
            releaseNaturalNote (*piece->natural->bank, note);
}

// Starts the very first take of the piece directly, without the queue, the fade rules, the round
// robin or the log. A piece with an empty level anywhere on that path starts nothing.
void Engine::startAudition (PreparedPiece& piece) noexcept
{
    if (piece.articulations.empty() || piece.articulations[0].alterations.empty() ||
        piece.articulations[0].alterations[0].layers.empty() ||
        piece.articulations[0].alterations[0].layers[0].takes.empty())
        return;
    const int index = piece.pieceIndex;
    if (index < 0 || index >= pieceCount())
        return;
    // One preview velocity per role, indexed by its number; a role outside 0 to 5 uses 99.
    static constexpr int velocities[] = {114, 119, 99, 104, 104, 104};
    const int role = (int)kit->pieces[(std::size_t)index].role;
    const int r = role >= 0 && role < 6 ? velocities[role] : 99;
    const auto& take = piece.articulations[0].alterations[0].layers[0].takes[0];
    const float t = dbToGain (trimDb[(std::size_t)index].load (std::memory_order_relaxed));
    const float s = velocityVolume[(std::size_t)index].load (std::memory_order_relaxed);
    const float x = s != 0.0f ? 1.0f - s * (1.0f - (float)r / 126.0f) : 1.0f;
    auditionVoice = startVoice (piece, index, 0, take, take.gain * t * x * x * x);
}

// Queues a hit at the current time instead of starting a voice, so it passes through executeHit's
// choking, masking and logging like a played one. The command is dropped when the queue is full.
void Engine::auditionCommand (const AuditionCommand& command) noexcept
{
    const int p = command.pieceSlot;
    if (p < 0 || p >= pieceCount() || pendingHitCount >= pendingHitCapacity)
        return;
    const PreparedPiece* s = livePieces[(std::size_t)p];
    // A negative variant accepts whichever variant is live; any other must match it, or the
    // indices would refer to a different set of articulations.
    if (s == nullptr || (command.variant >= 0 && command.variant != s->variantIndex))
        return;
    if (command.articulation < 0 || (std::size_t)command.articulation >= s->articulations.size())
        return;
    const auto& articulation = s->articulations[(std::size_t)command.articulation];
    if (command.alteration < 0 || (std::size_t)command.alteration >= articulation.alterations.size())
        return;
    PendingHit entry;
    entry.due = (std::int64_t)now;
    entry.kind = 0;
    entry.piece = p;
    // The indices below choose the take, but the name is still needed: executeHit compares it with
    // "ChokeLong" before looking at them.
    entry.articulationName = articulation.id;
    entry.alterationName = articulation.alterations[(std::size_t)command.alteration].id;
    entry.velocity = std::clamp (command.velocity, 1, 127);
    entry.recordHistory = 1;
    entry.articulation = command.articulation;
    entry.alteration = command.alteration;
    entry.layerIndex = command.layer;
    // Never negative, which sends executeHit down its explicit-index path; a command without a
    // take plays take 0 rather than the round robin's choice.
    entry.takeIndex = std::max (command.take, 0);
    pendingHits[pendingHitCount++] = entry;
}
} // namespace halvek::sampler
