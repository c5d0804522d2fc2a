// Evaluation of every mixer parameter and the publication of the whole mixer into an engine's
// mixer inputs, bracketed by the writer count so the render never mixes with a half-written set.
#include "mixer/host/MixerHost.h"

#include "mixer/mix/MixText.h"
#include "params/ids/MixerRanges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::drums::mixer
{
namespace
{
// Evaluates parameters from the parsed settings and stores the results as atomics in an engine's
// mixer inputs. Each lookup goes through value(), which prefers what the settings hold and falls
// back to defaults from the kit, the product or the parameter kind. A full publication walks
// master, buses, returns and pieces between beginWrite and endWrite, then calls onPublished. A
// piece's pitch settings have a sequence word of their own, so they can also be rewritten alone.
// While a publication runs, the publishing member points setupDefault at the kit being written.
constexpr float silentDb = -std::numeric_limits<float>::infinity();

// A level at or below -60 dB is silence.
float level (float db)
{
    return db <= -60.0f ? silentDb : db;
}

// Exactly 0.5 is off here, and so is NaN.
std::uint8_t on (float value)
{
    return value > 0.5f ? 1 : 0;
}

template <typename T> void put (std::vector<std::atomic<T>>& values, std::size_t index, T value)
{
    // An index past the end is dropped, so a kit with more channels than the engine has room for
    // loses the surplus instead of writing outside the array. The relaxed store orders nothing by
    // itself.
    if (index < values.size())
        values[index].store (value, std::memory_order_relaxed);
}

ParameterAddress address (int scope, const std::string& channel, What what, const std::string& target = {})
{
    return {scope, channel, what, target};
}
} // namespace

float kitDefault (const ParameterAddress& address, const sampler::KitDescription* kit)
{
    // The sign is turned here and turned back in publish: a kit pan of 0.3 reads as -0.3 in the
    // mixer and reaches the engine as 0.3 again.
    if (kit != nullptr && address.scope == scopeBus && address.what == What::pan)
        for (const auto& bus : kit->buses)
            if (bus.id == address.channel)
                return -bus.pan;
    if (kit != nullptr && address.scope == scopeReturn && address.what == What::volume)
        for (const auto& kitReturn : kit->returns)
            if (kitReturn.id == address.channel)
                return kitReturn.volumeDb;
    return parameterSpec (address).defaultValue;
}

float MixerHost::value (const ParameterAddress& address, const sampler::KitDescription* kit) const
{
    // The skin reads values on every editor tick: the key is written into storage of this thread
    // that is kept, so a read allocates nothing.
    thread_local std::string key;
    writeTargetKey (key, address);
    if (address.what == What::output)
    {
        // A missing entry means 0, which matches readOutputsText: it leaves out entries that come
        // to 0.
        const auto found = routing.find (key);
        return found != routing.end() ? (float)found->second : 0.0f;
    }
    if (address.what == What::solo)
        return solo.count (address.channel) != 0 ? 1.0f : 0.0f;
    if (parameterSpec (address).perSetup)
    {
        const auto found = mix.mixed.values.find (key);
        return found != mix.mixed.values.end() ? found->second : kitDefault (address, kit);
    }
    // The kit argument goes no further than this: setupDefault picks its own kit, the one being
    // published or else the playing one.
    const auto found = mix.setup.find (key);
    return found != mix.setup.end() ? found->second : setupDefault (address);
}

float MixerHost::setupDefault (const ParameterAddress& address) const
{
    const auto spec = parameterSpec (address);
    // While a kit is being published its own pieces give the defaults, before it plays.
    const auto* playing = publishing != nullptr ? publishing : kitHost.playingKit();
    // Mode, fundamental and splices keep the kind's default even when the product supplies
    // natural-pitch defaults; the product is asked only about the other piece parameters.
    if (address.scope != scopePiece || naturalDefaults == nullptr || playing == nullptr ||
        playing->kit.pieces.empty() || address.what == What::pitchMode || address.what == What::pitchF0Hz ||
        address.what == What::pitchSplices)
        return spec.defaultValue;
    const auto& pieces = playing->kit.pieces;
    const auto piece =
        std::find_if (pieces.begin(), pieces.end(), [&] (const auto& p) { return p.id == address.channel; });
    if (piece == pieces.end())
        return spec.defaultValue;
    // The fundamental: the mix's own when it holds one above 0, else the one the engine measured.
    double f0 = 0.0;
    // A held fundamental of 0 counts as not held, which is how resetPiecePitchF0 hands the choice
    // back to the measured figure.
    if (const auto held = mix.setup.find (targetKey ({scopePiece, address.channel, What::pitchF0Hz, {}}));
        held != mix.setup.end() && held->second > 0.0f)
        f0 = held->second;
    else
        f0 = measuredFundamental (*playing, (int)(piece - pieces.begin()));
    // Snapped the way setValue snaps an edit, so a default lands on a value the user could also
    // have set.
    if (const auto given = naturalDefaults (*piece, f0, address.what))
        return snapToSpec (address, *given);
    return spec.defaultValue;
}

NaturalPitchSetup MixerHost::pitchSetup (const sampler::KitDescription& kit, int index) const
{
    NaturalPitchSetup setup;
    // A piece the kit lacks gets the struct's own defaults, with natural off.
    if (index < 0 || (std::size_t)index >= kit.pieces.size())
        return setup;
    const auto& piece = kit.pieces[(std::size_t)index];
    const auto read = [&] (What what) { return value (address (scopePiece, piece.id, what), &kit); };
    const long mode = std::lround (read (What::pitchMode));
    // With a product callback, a piece is eligible when the callback offers a split frequency for
    // it, asked with a fundamental of 0; without one, the role decides.
    const bool eligible =
        naturalDefaults != nullptr
            ? naturalDefaults (piece, 0.0, What::pitchSplitHz).has_value()
            : (piece.role == sampler::PieceRole::kick || piece.role == sampler::PieceRole::snare ||
               piece.role == sampler::PieceRole::tom);
    // Mode 2 turns natural pitch on for any piece, mode 0 only for an eligible one, and mode 1
    // leaves it off. Without naturalSupported no mode turns it on.
    setup.natural = naturalSupported && (mode == 2 || (mode == 0 && eligible));
    setup.splitHz = read (What::pitchSplitHz);
    setup.attackLow = read (What::pitchAttackLow);
    setup.attackHigh = read (What::pitchAttackHigh);
    setup.tailHigh = read (What::pitchTailHigh);
    setup.length = read (What::pitchLength);
    setup.holdMs = read (What::pitchHoldMs);
    setup.rampMs = read (What::pitchRampMs);
    // This is the stored fundamental or the kind's default, not the measured one, because
    // setupDefault leaves pitchF0Hz out of the product defaults.
    setup.f0Hz = read (What::pitchF0Hz);
    setup.splices = read (What::pitchSplices) > 0.5f;
    return setup;
}

float MixerHost::piecePitch (const sampler::KitDescription& kit, int index) const
{
    if (index < 0 || (std::size_t)index >= kit.pieces.size())
        return 0.0f;
    const float v = value (address (scopePiece, kit.pieces[(std::size_t)index].id, What::pitch), &kit);
    // For example 1.237 becomes 1.24; the scaling is done in double so that float error does not
    // disturb the rounding.
    return (float)(std::round ((double)v * 100.0) / 100.0);
}

double measuredFundamental (const LoadedKit& loaded, int piece)
{
    // Pieces are built, measured and then installed; an installed piece's figures never change,
    // and the message thread is the one that installs them.
    if (loaded.engine == nullptr || piece < 0 || piece >= loaded.engine->pieceCount())
        return 0.0;
    const auto* prepared = loaded.engine->pieceSlots[(std::size_t)piece].load (std::memory_order_acquire);
    if (prepared == nullptr)
        return 0.0;
    // The piece's own figure comes first, then the one in its natural-pitch data; 0 tells the
    // caller there is none.
    if (prepared->fundamentalHz > 0.0)
        return prepared->fundamentalHz;
    return prepared->natural != nullptr ? prepared->natural->fundamentalHz : 0.0;
}

void MixerHost::writePiecePitch (sampler::Engine& engine, const sampler::KitDescription& kit, int index)
{
    auto& m = engine.mixState;
    const auto i = (std::size_t)index;
    // Both sizes are checked, since the kit may list more pieces than the engine has records for.
    if (index < 0 || i >= kit.pieces.size() || i >= m.piecePitchSetup.size())
        return;
    // Everything is evaluated before the sequence turns odd, so the time in which a reader must
    // retry covers only the plain stores.
    const auto setup = pitchSetup (kit, index);
    const auto mode = (std::uint8_t)std::clamp (
        std::lround (value (address (scopePiece, kit.pieces[i].id, What::pitchMode), &kit)), 0L, 2L);
    auto& record = m.piecePitchSetup[i];
    constexpr auto relaxed = std::memory_order_relaxed;
    // A sequence lock (this thread is its only writer): odd while the fields change. The release
    // fence keeps the field stores after the odd word for a reader's acquire fence; the release
    // store of the even word publishes them.
    const auto sequence = record.sequence.load (relaxed);
    record.sequence.store (sequence + 1, relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    record.natural.store (setup.natural ? 1 : 0, relaxed);
    record.pitchMode.store (mode, relaxed);
    record.pitchSplitHz.store (setup.splitHz, relaxed);
    record.pitchAttackLow.store (setup.attackLow, relaxed);
    record.pitchAttackHigh.store (setup.attackHigh, relaxed);
    record.pitchTailHigh.store (setup.tailHigh, relaxed);
    record.pitchLength.store (setup.length, relaxed);
    record.pitchHoldMs.store (setup.holdMs, relaxed);
    record.pitchRampMs.store (setup.rampMs, relaxed);
    record.pitchF0Hz.store (setup.f0Hz, relaxed);
    record.pitchSplices.store (setup.splices ? 1 : 0, relaxed);
    // A sequence of 4 goes to 5 during the stores and to 6 here. A reader that meets an odd word,
    // or different words before and after its copy, has to read again.
    record.sequence.store (sequence + 2, std::memory_order_release);
    // The pitch is a separate atomic that the sequence word does not cover.
    put (m.piecePitch, i, piecePitch (kit, index));
}

void MixerHost::republishPiecePitch (int piece)
{
    // Unlike publish, this does not ask isPieceBusy and opens no beginWrite bracket; the record's
    // own sequence word keeps its fields consistent.
    if (auto* kit = kitHost.playingKit(); kit != nullptr && kit->engine != nullptr)
        writePiecePitch (*kit->engine, kit->kit, piece);
}

void MixerHost::resetPiecePitchF0 (int piece)
{
    const auto* kit = kitHost.playingKit();
    if (kit == nullptr || piece < 0 || (std::size_t)piece >= kit->kit.pieces.size())
        return;
    const auto f0 = address (scopePiece, kit->kit.pieces[(std::size_t)piece].id, What::pitchF0Hz);
    // When the value already reads 0, nothing is written and no undo step appears.
    if (value (f0, &kit->kit) != 0.0f) // NaN counts as held
        setValue (f0, "Pitch", 0.0f);
}

void MixerHost::publish (const LoadedKit& loaded)
{
    // Without an engine there is nothing to write, and onPublished is not called either.
    if (loaded.engine == nullptr)
        return;
    // Defaults are taken from the kit being published (publications may nest).
    const auto* outerKit = publishing;
    // The previous pointer is kept and put back at the end, so an inner publication does not leave
    // the outer one reading defaults from the wrong kit.
    publishing = &loaded;
    const auto& kit = loaded.kit;
    auto& m = loaded.engine->mixState;
    const auto B = kit.buses.size(), R = kit.returns.size(), engineR = (std::size_t)m.returnCount;
    const auto read = [&] (int scope, const std::string& channel, What what, const std::string& target = {})
    { return value (address (scope, channel, what, target), &kit); };

    m.beginWrite();
    m.masterDb.store (level (read (scopeMaster, {}, What::volume)), std::memory_order_relaxed);
    const std::uint8_t natural = naturalSupported && naturalPitch ? 1 : 0;
    m.naturalPitchOn.store (natural, std::memory_order_relaxed);
    // The setting's 1 and 2 make every voice audition only the attack or only the tail of its
    // natural-pitch split; the switch above is no audition, so published mixes play whole voices.
    m.naturalPitchSetting.store (0, std::memory_order_relaxed);

    for (std::size_t b = 0; b < B; ++b)
    {
        const auto& bus = kit.buses[b];
        put (m.busVolumeDb, b, level (read (scopeBus, bus.id, What::volume)));
        const int output = (int)read (scopeBus, bus.id, What::output);
        // A bus that is not stereo loses its pan on a mono output: with 16 stereo outputs, numbers
        // up to 16 keep it and 17 upwards publish 0. A stereo bus keeps its pan on every output.
        put (m.busPan, b, bus.stereo || output <= stereoOutputs ? -read (scopeBus, bus.id, What::pan) : 0.0f);
        put (m.busWidth, b, std::clamp (read (scopeBus, bus.id, What::width), 0.0f, 1.0f));
        put (m.busMute, b, on (read (scopeBus, bus.id, What::mute)));
        if (b < m.busSolo.size())
        {
            const std::uint8_t soloed = on (read (scopeBus, bus.id, What::solo));
            // The exchange returns the old flag, so the count moves only when a bus really
            // changes: +1 when solo comes on, -1 when it goes off. Adding without this test would
            // count the same solo again at each republication.
            if (m.busSolo[b].exchange (soloed) != soloed)
                m.soloedBuses.fetch_add (soloed != 0 ? 1 : -1);
        }
        // Sends lie in one flat array with engineR entries per bus, whatever the kit's own number
        // of returns. With engineR at 4, bus 2 and return 1 use index 9.
        for (std::size_t r = 0; r < std::min (R, engineR); ++r)
        {
            const auto& target = kit.returns[r].id;
            put (m.busSendDb, b * engineR + r, level (read (scopeBus, bus.id, What::send, target)));
            put (m.busSendPre, b * engineR + r, on (read (scopeBus, bus.id, What::sendPre, target)));
        }
    }

    for (std::size_t r = 0; r < R; ++r)
    {
        const auto& id = kit.returns[r].id;
        float db = silentDb;
        if (on (read (scopeReturn, id, What::mute)) == 0)
        {
            // The offset is added after the silence cut: a return at -60 dB stays silent with an
            // offset of +6, while -58 with -6 is published as -64.
            const auto offset = returnOffsets.find (id);
            db = level (read (scopeReturn, id, What::volume)) +
                 (offset != returnOffsets.end() ? offset->second : 0.0f);
        }
        put (m.returnLevelDb, r, db);
    }

    for (std::size_t i = 0; i < kit.pieces.size(); ++i)
    {
        const auto& piece = kit.pieces[i];
        put (m.pieceLevelDb, i, level (read (scopePiece, piece.id, What::volume)));
        // Only the pitch settings wait for a busy piece; its levels, mute, phase and sends are
        // still written.
        if (!(isPieceBusy && isPieceBusy ((int)i)))
            writePiecePitch (*loaded.engine, kit, (int)i);
        put (m.pieceMute, i, on (read (scopePiece, piece.id, What::mute)));
        put (m.piecePhase, i, on (read (scopePiece, piece.id, What::phase)));

        // The stems of all pieces share flat arrays, and firstStem gives where a piece's run
        // begins. A piece the engine does not know gets a stem count of 0, so the loop below does
        // not run for it.
        const auto first = i < m.firstStem.size() ? (std::size_t)m.firstStem[i] : m.stemLevelDb.size();
        const auto stems = i < m.stemIds.size() ? m.stemIds[i].size() : 0;
        for (std::size_t s = 0; s < std::min (piece.stems.size(), stems); ++s)
        {
            const auto found = mix.mixed.mics.find (piece.id + "." + piece.stems[s].id);
            put (m.stemLevelDb, first + s, level (found != mix.mixed.mics.end() ? found->second : 0.0f));
            const int busIndex = piece.stems[s].bus;
            // A stem without a valid bus has its level written but its envelope left alone,
            // because the times come from the bus.
            if (busIndex < 0 || (std::size_t)busIndex >= B || first + s >= m.stemEnvelope.size())
                continue;
            const auto& busId = kit.buses[(std::size_t)busIndex].id;
            const float hold = read (scopeBus, busId, What::hold),
                        decay = read (scopeBus, busId, What::decay);
            auto& envelope = m.stemEnvelope[first + s];
            envelope.attackMs.store (read (scopeBus, busId, What::attack), std::memory_order_relaxed);
            // Times from 9990 up are published as exactly 10000, so 9995 becomes 10000 while 9989
            // stays; decay follows the same rule.
            envelope.holdMs.store (hold >= 9990.0f ? 10000.0f : hold, std::memory_order_relaxed);
            envelope.decayMs.store (decay >= 9990.0f ? 10000.0f : decay, std::memory_order_relaxed);
            envelope.sustain.store (0.0f, std::memory_order_relaxed);
            envelope.releaseMs.store (100.0f, std::memory_order_relaxed);
            envelope.on.store (on (read (scopeBus, busId, What::env)), std::memory_order_relaxed);
        }
        for (std::size_t r = 0; r < std::min (R, engineR); ++r)
            put (m.pieceSendDb, i * engineR + r,
                 level (read (scopePiece, piece.id, What::send, kit.returns[r].id)));
    }

    // The loop covers the whole array rather than just the kit's buses, so entries left by a
    // larger kit go back to 0.
    for (std::size_t b = 0; b < (std::size_t)maxChannels; ++b)
        busOutputs[b].store (b < B ? (std::int32_t)read (scopeBus, kit.buses[b].id, What::output) : 0);
    for (std::size_t r = 0; r < (std::size_t)maxChannels; ++r)
        returnOutputs[r].store (r < R ? (std::int32_t)read (scopeReturn, kit.returns[r].id, What::output)
                                      : 0);
    masterOutput.store ((std::int32_t)read (scopeMaster, {}, What::output));
    m.endWrite();
    publishing = outerKit;

    // Called after the bracket is closed and the outer kit restored, so a callback that reads
    // values or publishes again does not do so inside this write.
    if (onPublished)
        onPublished();
}
} // namespace halvek::drums::mixer
