// The automation slots reaching the engine: once per block, the values of the moved slots are
// written into the rendered engine's mixer state, as the mixer host would write them.
#include "processor/drum/DrumProcessor.h"

#include "params/ids/MixerIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::drums
{
namespace
{
// Turns resolved automation targets into stores in the engine's MixState. applyAutomationToEngine
// runs the applier against the kit's generation and hands each value to writeAutomatedValue, which
// picks the array by scope and the element by channel, and drops targets that fall outside. A
// return's mute is written as a level, so automatedReturnDb and automatedReturnMuted carry its
// state from block to block; they belong to one engine and start afresh when another is rendered.
enum Scope : int { masterScope = 0, busScope = 1, pieceScope = 2, returnScope = 3 };

// Mixer levels at or below -60 dB are silence.
float mixerLevel (float db) noexcept
{
    // A value of exactly -60 already gives silentDb, while -59.9 passes unchanged. NaN fails the
    // comparison too and so becomes silence.
    return db > -60.0f ? db : sampler::MixState::silentDb;
}

std::uint8_t switchValue (float value) noexcept
{
    return value > 0.5f ? 1 : 0;
}

template <typename T>
bool inside (const sampler::MixState::Values<T>& values, std::size_t index) noexcept
{
    return index < values.size();
}

template <typename T>
void store (sampler::MixState::Values<T>& values, std::size_t index, T value) noexcept
{
    // Relaxed stores put no order between the values; the beginWrite and endWrite pair in
    // applyAutomationToEngine brackets them as one publication.
    values[index].store (value, std::memory_order_relaxed);
}
} // namespace

void DrumProcessor::releaseResources()
{
    automationTables.reclaimAllWhileAudioStopped();
}

void DrumProcessor::applyAutomationToEngine (LoadedKit& kit) noexcept
{
    if (! automationParametersMade || kit.engine == nullptr)
        return;

    auto& mix = kit.engine->mixState;
    // The kept return state describes the previous engine's mix. Carried over, an unmute could
    // write the old kit's level into the new one.
    if (automatedEngine != kit.engine.get())
    {
        automatedEngine = kit.engine.get();
        // NaN stands for "no level seen yet", which no real level can be mistaken for, as 0 dB
        // could.
        automatedReturnDb.fill (std::numeric_limits<float>::quiet_NaN());
        automatedReturnMuted.fill (false);
    }

    // One publication for all the values of this block; the engine reads them later in the block.
    bool writing = false;
    automationApplier.apply (automationTables, kit.generation, parameters.automation,
                             [&] (int, const ResolvedTarget& target, float value) noexcept
                             {
                                 // The write opens at the first value that arrives, so a block
                                 // without any leaves the mix unpublished.
                                 if (! writing)
                                 {
                                     mix.beginWrite();
                                     writing = true;
                                 }
                                 writeAutomatedValue (mix, target, value);
                             });
    if (writing)
        mix.endWrite();
}

void DrumProcessor::writeAutomatedValue (sampler::MixState& mix, const ResolvedTarget& target, float value) noexcept
{
    using mixer::What;
    // This must come before the cast, which would wrap a negative index to a huge one.
    if (target.channelIndex < 0)
        return;
    const auto channel = (std::size_t) target.channelIndex;
    const auto returns = (std::size_t) mix.returnCount;
    // The return index needs its own check: with 4 returns, channel 0 and return 5 would give
    // element 5, which is inside the array but is channel 1's send to return 1.
    const bool sendFound = target.returnIndex >= 0 && (std::size_t) target.returnIndex < returns;
    // Sends lie in rows, one per channel: with 4 returns, channel 2 and return 1 give 2 * 4 + 1 =
    // 9.
    const auto sendIndex = channel * returns + (std::size_t) std::max (target.returnIndex, 0);

    switch (target.scope)
    {
        case busScope:
            // This one check also covers width, pan, mute and solo below, so those arrays must be
            // at least as long as busVolumeDb.
            if (! inside (mix.busVolumeDb, channel))
                return;
            switch ((What) target.what)
            {
                case What::volume: store (mix.busVolumeDb, channel, mixerLevel (value)); break;
                // The mixer's pan runs the other way round from the engine's.
                case What::pan: store (mix.busPan, channel, -value); break;
                case What::width: store (mix.busWidth, channel, value); break;
                case What::mute: store (mix.busMute, channel, switchValue (value)); break;
                case What::solo:
                {
                    // The solo count follows only real changes, or it drifts from the switches.
                    const auto on = switchValue (value);
                    // The exchange hands back the old switch: off to on adds 1, on to off takes 1
                    // away, and a repeated value leaves the count alone.
                    if (mix.busSolo[channel].exchange (on, std::memory_order_relaxed) != on)
                        mix.soloedBuses.fetch_add (on != 0 ? 1 : -1, std::memory_order_relaxed);
                    break;
                }
                case What::send:
                    if (sendFound && inside (mix.busSendDb, sendIndex))
                        store (mix.busSendDb, sendIndex, mixerLevel (value));
                    break;
                default: break;
            }
            return;

        case pieceScope:
            if (! inside (mix.pieceLevelDb, channel))
                return;
            switch ((What) target.what)
            {
                case What::volume: store (mix.pieceLevelDb, channel, mixerLevel (value)); break;
                case What::mute: store (mix.pieceMute, channel, switchValue (value)); break;
                case What::send:
                    if (sendFound && inside (mix.pieceSendDb, sendIndex))
                        store (mix.pieceSendDb, sendIndex, mixerLevel (value));
                    break;
                // Pitch is rounded to two decimals, so 1.234 is stored as 1.23.
                case What::pitch: store (mix.piecePitch, channel, std::round (value * 100.0f) / 100.0f); break;
                default: break;
            }
            return;

        case returnScope:
        {
            // The channel indexes both the processor's kept arrays and the mix's, so it has to fit
            // both.
            if (channel >= (std::size_t) maxKitReturns || ! inside (mix.returnLevelDb, channel))
                return;
            auto& levelDb = automatedReturnDb[channel];
            auto& muted = automatedReturnMuted[channel];
            if ((What) target.what == What::volume)
            {
                levelDb = mixerLevel (value);
                // While muted, a volume move is only remembered. From -6 dB, mute writes silence,
                // a move to -3 dB is kept here, and unmuting then writes -3 dB.
                if (! muted)
                    store (mix.returnLevelDb, channel, levelDb);
            }
            else if ((What) target.what == What::mute)
            {
                const bool on = switchValue (value) != 0;
                if (on && ! muted)
                {
                    // Without an automated level so far, the current one is read before silence
                    // overwrites it; afterwards it could not be restored. This also means an
                    // unmute never stores NaN.
                    if (std::isnan (levelDb))
                        levelDb = mix.returnLevelDb[channel].load (std::memory_order_relaxed);
                    store (mix.returnLevelDb, channel, sampler::MixState::silentDb);
                }
                else if (! on && muted)
                    store (mix.returnLevelDb, channel, levelDb);
                muted = on;
            }
            return;
        }

        default: return; // the master has no automation targets
    }
}
} // namespace halvek::drums
