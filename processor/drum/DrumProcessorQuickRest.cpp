// The quick block at rest: what a block compares before it renders without reading its settings,
// and what a full block at rest leaves for the next one to compare.
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
QuickRest::Settings DrumProcessor::quickRestSettings() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    QuickRest::Settings settings;
    settings.liveQuality = liveQuality.load (relaxed);
    settings.offlineQuality = offlineQuality.load (relaxed);
    settings.meterDisplays = meterDisplays.load (relaxed);
    settings.nonRealtime = nonRealtime.load (relaxed) ? 1 : 0;
    settings.tempoSetting = grooves.tempoSetting.load (relaxed);
    settings.grooveTempo = grooves.grooveTempo.load (relaxed);
    return settings;
}

bool DrumProcessor::restsQuickly (const LoadedKit& kit, const juce::MidiBuffer& midi, int numFrames,
                                  bool holding) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& engine = *kit.engine;
    auto& now = quickRest.now;
    // Read before anything of the block: a change made after this is seen by the next block.
    now.changes = quickRest.changes.load (std::memory_order_acquire);
    now.frames = numFrames;
    now.mixSequence = engine.mixState.sequence.load (std::memory_order_acquire);
    now.holding = holding;
    now.kit = &kit;
    now.transport = transport;
    now.settings = quickRestSettings();
    quickRest.triggersRead = engine.triggerRead.load (relaxed);
    quickRest.auditionsRead = engine.auditionRead.load (relaxed);
    if (!quickRest.ready || !quickRest.enabled)
        return false;

    const auto& start = getBlockStart();
    return now == quickRest.seen && midi.isEmpty() && uiMidiFifo.getNumReady() == 0 &&
           !now.transport.playing && start.mode == BlockStart::unchanged && !start.changing &&
           (now.mixSequence & 1) == 0 && engine.mixState.changed.load (relaxed) == 0 &&
           engine.gainSlots.jumpNext == 0 && engine.gainSlots.pending == 0 && engine.render.mixRead.silent &&
           engine.activeVoiceCount == 0 && engine.pendingHitCount == 0 && engine.triggerState.rolls.empty() &&
           quickRest.triggersRead == engine.triggerWrite.load (relaxed) &&
           quickRest.auditionsRead == engine.auditionWrite.load (relaxed) &&
           engine.auditionSlot.load (relaxed) == nullptr && !engine.auditionStop.load (relaxed) &&
           grooves.idle() && !(automationParametersMade && automationTables.newerPublished()) &&
           outputGain.remaining == 0 && missStop.stopped.load (relaxed) == 0 && stopGain == 1.0f;
}

bool DrumProcessor::noteQuickRest (const LoadedKit& kit, const juce::AudioBuffer<float>& buffer,
                                   bool quiet) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& engine = *kit.engine;
    // Whatever sounded, or any command the engine took, ends the rest: the next block is a full one.
    const bool resting =
        buffer.hasBeenCleared() && engine.activeVoiceCount == 0 && engine.pendingHitCount == 0 &&
        quickRest.triggersRead == engine.triggerRead.load (relaxed) &&
        quickRest.auditionsRead == engine.auditionRead.load (relaxed) && outputGain.remaining == 0;
    quickRest.ready = resting;
    if (resting && !quiet)
        quickRest.seen = quickRest.now;
    return resting;
}
} // namespace halvek::drums
