// The engine settings step of a block (performance values, mixer snapshot, acknowledgement,
// curves, qualities) and the groove playback with its tempo.
#include "processor/drum/DrumProcessor.h"

#include "processor/drum/VelocityCurves.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
// Turns the plugin's parameters into what the engine plays with for a block. readBlockSettings
// gathers the values in a local copy, reads the mixer snapshot and tries to acknowledge pending
// changes; the copy replaces the member performance only when that succeeds. pushEngineSettings
// then hands performance and the kit's curve amounts to the engine through relaxed atomics. The
// groove functions at the end build their controls from the parameters on each call, so tempo and
// playback read the switches the same way.
bool isOn (const juce::AudioProcessorParameter* parameter, bool otherwise) noexcept
{
    // A missing parameter takes the caller's default; otherwise the normalised value counts as on
    // from exactly 0.5 upwards.
    return parameter != nullptr ? parameter->getValue() >= 0.5f : otherwise;
}

constexpr const char* pedalCurveName = "x_20";
} // namespace

// Returns true only when the block's changes were acknowledged. On false, performance and the
// output gain target stay as the last acknowledged block left them.
bool DrumProcessor::readBlockSettings (sampler::Engine* engine) noexcept
{
    Performance next;
    next.alternate = isOn (parameters.alternate, true) ? 1 : 0;
    next.doubleKick = isOn (parameters.doubleKick, false) ? 1 : 0;
    next.classicFades = isOn (parameters.fades, true) ? 1 : 0;
    next.humanize = isOn (parameters.humanize, false) ? 1 : 0;
    next.aftertouch = isOn (parameters.aftertouch, true) ? 1 : 0;
    next.pedalCurveOn = isOn (parameters.pedalCurveOn, false) ? 1 : 0;
    // The curve is rounded to the nearest whole number, so 12.6 becomes 13. Switched off or
    // without a parameter it is noCurve, which lets pushEngineSettings see switching off as a
    // change of value.
    next.pedalCurve = next.pedalCurveOn != 0 && parameters.pedalCurve != nullptr
                          ? (std::int32_t)std::lround (parameters.pedalCurve->get())
                          : LoadedKit::noCurve;
    next.doubleKickMs = parameters.doubleKickSpeed != nullptr ? parameters.doubleKickSpeed->get() : 160.0f;
    const float levelDb = parameters.output != nullptr ? parameters.output->get() : 0.0f;
    // The power is computed only when the level changes. Written as a negated equality so that NaN
    // also enters the branch, where the negated comparison below turns it into silence.
    if (!(levelDb == outputGainDb))
    {
        outputGainDb = levelDb;
        // At -60 dB and below the gain is exactly 0 rather than a small remainder; -6 dB gives
        // 10^(-0.3), about 0.5.
        outputGainLinear = !(levelDb > -60.0f) ? 0.0f : std::pow (10.0f, levelDb * 0.05f);
    }
    const float gain = outputGainLinear;

    const auto& start = getBlockStart();
    bool acknowledged = false;
    bool snapshotRead = true;
    if (engine != nullptr)
    {
        auto& read = engine->render.mixRead;
        read.settingsApplied = true;
        // The exchange clears the flag before the snapshot is read, so a change flagged during the
        // read is still seen by the next block.
        if (engine->mixState.changed.exchange (0) != 0)
            engine->gainSlots.pending = 1;
        engine->readMixSnapshot();
        snapshotRead = read.targetsValid;
    }
    // Without valid mixer targets nothing is acknowledged, and the changes wait for a later block.
    // With no engine there is no snapshot to wait for, so snapshotRead stays true.
    if (snapshotRead)
        acknowledged = acknowledgeChanges();

    renderAcknowledged = true;
    if (!acknowledged)
    {
        if (engine != nullptr)
        {
            auto& read = engine->render.mixRead;
            // A requested jump can't wait for the acknowledgement: the targets are computed and
            // applied here with a ramp of 0 samples.
            if (engine->gainSlots.jumpNext != 0)
            {
                engine->computeTargets();
                engine->applyTargets (sampler::BlockInstruction{1, 0, false, 0, 0}, true);
            }
            read.targetsValid = false;
            read.blockInstruction = {0, 0, true, 0, 0};
        }
        return false;
    }

    // The engine's mixer and the output gain below take the same mode and ramp length, so both
    // move together.
    const sampler::BlockInstruction instruction{start.mode, start.rampSamples, start.changing,
                                                start.softCount, start.hardCount};
    if (engine != nullptr)
    {
        auto& read = engine->render.mixRead;
        if (read.targetsValid)
            engine->applyTargets (instruction, read.silent);
        // Targets serve one block; the next one needs a fresh snapshot read.
        read.targetsValid = false;
        read.blockInstruction = instruction;
    }
    performance = next;
    outputGain.setTarget (start.mode, start.rampSamples, gain);
    return true;
}

// Needs a kit whose engine exists, as it is dereferenced unchecked. The stores are relaxed, so a
// reader on another thread may see some new values beside old ones.
void DrumProcessor::pushEngineSettings (LoadedKit& kit, bool acknowledged) noexcept
{
    auto& engine = *kit.engine;
    auto& triggers = engine.triggerState;
    constexpr auto relaxed = std::memory_order_relaxed;

    triggers.tempo.store ((float)effectiveTempo(), relaxed);
    triggers.alternate.store (performance.alternate, relaxed);
    triggers.doubleKick.store (performance.doubleKick, relaxed);
    engine.classicFades.store (performance.classicFades != 0, relaxed);
    engine.ruleMode.store (performance.ruleMode, relaxed);
    triggers.humanize.store (performance.humanize, relaxed);
    triggers.aftertouch.store (performance.aftertouch, relaxed);
    triggers.doubleKickMs.store (performance.doubleKickMs, relaxed);
    triggers.pedalController.store (hihatController.load (relaxed), relaxed);
    triggers.pedalInvert.store (hihatInvert.load (relaxed) ? 1 : 0, relaxed);

    // Without acknowledgement a changed amount stays different from appliedCurves, so a later
    // acknowledged call still applies it.
    if (acknowledged)
        for (std::size_t p = 0; p < kit.appliedCurves.size(); ++p)
        {
            const auto amount = kit.curveAmounts[p].load (relaxed);
            if (amount == kit.appliedCurves[p])
                continue;
            kit.appliedCurves[p] = amount;
            setCurve (triggers, kit.kit.pieces[p].id, amount == LoadedKit::noCurve ? 0 : amount);
        }

    // Needs no acknowledged check, because performance itself changes only with an acknowledged
    // block.
    if (performance.pedalCurve != kit.appliedPedalCurve)
    {
        kit.appliedPedalCurve = performance.pedalCurve;
        const bool on = performance.pedalCurveOn != 0;
        triggers.pedalCurve.store (on ? performance.pedalCurve : 0, relaxed);
        if (on)
            setCurve (triggers, pedalCurveName, performance.pedalCurve);
        else
            resetCurve (triggers, pedalCurveName);
    }

    const bool offline = nonRealtime.load (relaxed);
    if (engine.streamer != nullptr)
        engine.streamer->waitWhenShort.store (offline, relaxed);
    engine.offline.store (offline ? 1 : 0, relaxed);
    engine.qualities[0].store (liveQuality.load (relaxed), relaxed);
    engine.qualities[1].store (offlineQuality.load (relaxed), relaxed);
    engine.setMetering (meterDisplays.load (relaxed) > 0);
}

GrooveControls DrumProcessor::grooveControls() const noexcept
{
    GrooveControls controls;
    controls.play = isOn (parameters.groovePlay, false) ? 1.0f : 0.0f;
    // This is the index of the chosen speed, not a factor; index 1 stands in when the parameter is
    // missing.
    controls.speed = parameters.grooveSpeed != nullptr ? (float)parameters.grooveSpeed->getIndex() : 1.0f;
    controls.originalTempo = isOn (parameters.grooveOrigBpm, false) ? 1.0f : 0.0f;
    return controls;
}

double DrumProcessor::effectiveTempo() noexcept
{
    return grooves.effectiveTempo (transport, grooveControls());
}

int DrumProcessor::renderGroove (int numFrames, sampler::MidiEvent* events, int count) noexcept
{
    return grooves.renderGroove (numFrames, events, count, maxEvents, transport, grooveControls(),
                                 sampleRate);
}
} // namespace halvek::drums
