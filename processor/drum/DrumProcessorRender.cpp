// The main render of one host block: kit hand-over, MIDI collection, chunks into the engine, the
// output maps into the host channels, output level and meters, trouble watch, stop fade and load.
#include "processor/drum/DrumProcessor.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums
{
namespace
{
bool isNoteOn (const sampler::MidiEvent& e) noexcept
{
    return (e.status & 0xF0) == 0x90 && e.data2 > 0;
}

void raiseTo (std::atomic<float>& cell, float value) noexcept
{
    float seen = cell.load (std::memory_order_relaxed);
    while (value > seen && !cell.compare_exchange_weak (seen, value, std::memory_order_relaxed))
    {
    }
}

// A channel message on another channel than the chosen one (0 = any) is not played.
bool onChosenChannel (std::uint8_t status, int channel) noexcept
{
    return !(status >= 0x80 && status <= 0xEF && channel != 0 && (status & 0x0F) + 1 != channel);
}

// Zero for a run of finite samples, NaN where one is not finite (x * 0 is 0 for every finite x and
// NaN for a NaN or an infinity). Eight separate sums, which the compiler keeps in one register.
float nonFiniteProbe (const float* data, int n) noexcept
{
    float lanes[8] = {};
    int t = 0;
    for (; t + 8 <= n; t += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] += data[t + k] * 0.0f;
    float sum = 0.0f;
    for (; t < n; ++t)
        sum += data[t] * 0.0f;
    for (const float lane : lanes)
        sum += lane;
    return sum;
}

// Host MIDI that the render takes: at least three bytes, on the chosen channel.
bool passesChannel (const std::uint8_t* data, int size, int channel) noexcept
{
    return size >= 3 && onChosenChannel (data[0], channel);
}
} // namespace

void DrumProcessor::readTransport() noexcept
{
    transport = {};
    double seconds = -1.0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            transport.valid = true;
            transport.playing = position->getIsPlaying();
            if (const auto bpm = position->getBpm())
                transport.bpm = std::max (*bpm, 0.0);
            if (transport.playing)
                if (const auto time = position->getTimeInSeconds())
                    seconds = *time;
        }
    const bool playing = transport.valid && transport.playing;
    if (playing && missStop.playing == 0)
    {
        missStop.stopped.store (0);
        missStop.kind.store (MissStop::none);
        missStop.atSeconds.store (-1.0);
        missStop.count.store (0);
    }
    missStop.playing = playing ? 1 : 0;
    missStop.nowSeconds = seconds;
}

void DrumProcessor::renderMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                bool holding) noexcept
{
    const double startSeconds = renderClock();
    buffer.clear();
    renderedChannels = {};
    wroteAboveMarks = false;
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    readTransport();

    LoadedKit* kit = kits.acquire();
    if (kit == nullptr || kit->engine == nullptr)
    {
        // No kit: nothing plays, but a note tells that the kit was still loading.
        while (uiMidiFifo.getNumReady() > 0)
            uiMidiFifo.finishedRead (uiMidiFifo.getNumReady());
        if (!bypassOn() && !kitAwayAudio.load (std::memory_order_relaxed))
            for (const auto meta : midi)
            {
                const auto* data = meta.data;
                if (passesChannel (data, meta.numBytes, midiChannel.load (std::memory_order_relaxed)) &&
                    (data[0] & 0xF0) == 0x90 && data[2] > 0)
                {
                    reportMiss (MissStop::kitStillLoading);
                    break;
                }
            }
        quickRest.ready = false;
        readBlockSettings (nullptr);
        applyOutputLevel (buffer);
        applyStopFade (buffer);
        voiceCount.store (0, std::memory_order_relaxed);
        kits.release();
        measureRenderLoad (startSeconds, n);
        return;
    }

    auto& engine = *kit->engine;
    if (holding && !wasHolding)
    {
        engine.silence();
        engine.resetInserts();
    }
    // A block at rest after a block at rest that brings no event writes the silence without
    // reading the settings again; a device's MIDI is known only once read.
    const bool quick = restsQuickly (*kit, midi, n, holding);
    wasHolding = holding;
    int count = quick ? std::clamp (addExtraEvents (n, midiEvents.data(), 0), 0, maxEvents) : 0;
    const bool quiet = quick && count == 0;
    // After a silent sub-block the mixer's gains jump to their targets: a full block that began
    // so leaves none of them moving.
    const bool wasSilent = engine.render.mixRead.silent;
    bool acknowledged = false;
    if (quiet)
    {
        // What the full block's settings step leaves that changes: the block's instruction to the
        // mixer, and the acknowledgement of the (unchanged) edits; an edit begun since the block
        // began is not acknowledged, and the mixer is told that settings are changing.
        const auto& start = getBlockStart();
        engine.render.mixRead.blockInstruction = {start.mode, start.rampSamples, start.changing,
                                                  start.softCount, start.hardCount};
        if (!acknowledgeChanges())
        {
            engine.render.mixRead.blockInstruction = {0, 0, true, 0, 0};
            renderAcknowledged = true;
        }
        quickRest.taken.fetch_add (1, std::memory_order_relaxed);
    }
    else
    {
        // Buses and returns without a host output of their own are mixed into the master.
        const int buses = (int)kit->kit.buses.size();
        const int returns = (int)kit->kit.returns.size();
        computeOutputMaps (std::min (buses, maxKitBuses), std::min (returns, maxKitReturns));
        applyAutomationToEngine (*kit);

        auto& mix = engine.mixState;
        for (int i = 0; i < std::min ({buses, maxKitBuses, (int)mix.busToMaster.size()}); ++i)
            mix.busToMaster[(std::size_t)i].store (busChannel[(std::size_t)i] < 0 ? 1 : 0,
                                                   std::memory_order_relaxed);
        for (int k = 0; k < std::min ({returns, maxKitReturns, (int)mix.returnToMaster.size()}); ++k)
            mix.returnToMaster[(std::size_t)k].store (returnChannel[(std::size_t)k] < 0 ? 1 : 0,
                                                      std::memory_order_relaxed);

        acknowledged = readBlockSettings (&engine);
        pushEngineSettings (*kit, acknowledged);

        // A quick block's device MIDI is in the list already; the host's and the keys' were empty,
        // and the groove renders nothing.
        if (!quick)
            count = collectEvents (midi, n);
        count = renderGroove (n, midiEvents.data(), count);
        if (!quick)
            count = std::clamp (addExtraEvents (n, midiEvents.data(), count), 0, maxEvents);

        if (bypassOn())
            count = (int)(std::remove_if (midiEvents.begin(), midiEvents.begin() + count, isNoteOn) -
                          midiEvents.begin());
    }

    // Stable insertion sort: events of one frame keep their order (keys, host, groove, hook).
    for (int i = 1; i < count; ++i)
    {
        const auto e = midiEvents[(std::size_t)i];
        int j = i;
        for (; j > 0 && midiEvents[(std::size_t)j - 1].offset > e.offset; --j)
            midiEvents[(std::size_t)j] = midiEvents[(std::size_t)j - 1];
        midiEvents[(std::size_t)j] = e;
    }
    eventCount = count;

    int noteOns = 0;
    const int pedal = hihatController.load (std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        const auto& e = midiEvents[(std::size_t)i];
        if ((e.status & 0xF0) == 0xB0 && e.data1 == pedal)
            lastHihatValue.store (e.data2, std::memory_order_relaxed);
        if (isNoteOn (e))
        {
            keyNoteOns[(std::size_t) (e.data1 & 0x7F)].fetch_add (1, std::memory_order_relaxed);
            ++noteOns;
        }
    }
    noteOnCount.fetch_add (noteOns, std::memory_order_relaxed);

    int next = 0;
    // The kit's outputs are the render's own: zeros it left there stay zeros.
    engine.outputsKept = true;
    // A quiet block after one that left the whole render at rest only moves its clocks.
    const bool asleep = quiet && engine.staysAsleep();
    for (int pos = 0; pos < n; pos += chunkFrames)
    {
        const int len = std::min (n - pos, chunkFrames);
        if (asleep)
        {
            engine.sleepChunk (len);
            continue;
        }
        const int first = next;
        while (next < count && midiEvents[(std::size_t)next].offset < pos + len)
            midiEvents[(std::size_t)next++].offset -= pos;
        engine.renderChunk (midiEvents.data() + first, next - first, kit->outputs.data(), len);
        // A mixer at rest left zeros: the host's cleared channels already hold them.
        if (!engine.lastChunkSilent)
            addChunkToHost (buffer, *kit, pos, len);
    }

    applyOutputLevel (buffer);

    const auto shortfalls =
        engine.streamer != nullptr ? engine.streamer->shortfalls.load (std::memory_order_relaxed) : 0;
    const auto missed = engine.missedTakes.load (std::memory_order_relaxed);
    if (&engine != lastEngine)
    {
        lastEngine = &engine;
        lastShortfalls = shortfalls;
        lastMissedTakes = missed;
    }
    if (shortfalls != lastShortfalls)
    {
        lastShortfalls = shortfalls;
        reportMiss (MissStop::driveTooSlow);
    }
    if (missed != lastMissedTakes)
    {
        lastMissedTakes = missed;
        reportMiss (MissStop::kitStillLoading);
    }

    // Only the channels the render added to can hold a sample that is not finite: a multi-output
    // host hands every bus's channels, most of them silent.
    constexpr int marks = 64 * (int)std::tuple_size_v<decltype (renderedChannels)>;
    float check = 0.0f;
    for (int c = 0; c < channels; ++c)
        if ((c < marks && (renderedChannels[(std::size_t)c / 64] >> (c % 64) & 1u) != 0) ||
            (c >= marks && wroteAboveMarks))
            check += nonFiniteProbe (buffer.getReadPointer (c), n);
    if (!std::isfinite (check))
    {
        buffer.clear();
        engine.resetInserts();
        reportMiss (MissStop::effectGlitched);
    }

    applyStopFade (buffer);

    // A quiet block that stayed at rest started no voice: the count of the block before it (none)
    // stands.
    const bool stillQuiet = quiet && noteQuickRest (*kit, buffer, true);
    if (stillQuiet && !asleep)
        engine.fallAsleep();
    int voices = 0;
    if (!stillQuiet)
    {
        voices = engine.activeVoiceCount;
        for (const auto* piece : engine.livePieces)
            if (piece != nullptr)
                voices += engine.activeNaturalSlots (*piece);
        for (int i = 0; i < engine.retiredInUseCount; ++i)
            voices += engine.activeNaturalSlots (*engine.retiredInUse[(std::size_t)i]);
        voiceCount.store (voices, std::memory_order_relaxed);
        quickRest.ready = !quiet && acknowledged && wasSilent && count == 0 && noteOns == 0 && voices == 0 &&
                          noteQuickRest (*kit, buffer, false);
    }
    // A resting editor draws this block's notes, voices and sound from its next refresh on, not
    // at its next slow tick, and a slowed housekeeping tick takes its busy pace again. Neither
    // armed (no editor, or one awake, and a busy tick), this costs two loads.
    if ((restWake.armed() || tickWake.armed()) &&
        (noteOns > 0 || voices > 0 ||
         std::max (meterPeaks[0].load (std::memory_order_relaxed),
                   meterPeaks[2].load (std::memory_order_relaxed)) > RestWake::silentPeak))
    {
        restWake.signal();
        tickWake.signal();
    }

    kits.release();
    measureRenderLoad (startSeconds, n);
}

int DrumProcessor::collectEvents (juce::MidiBuffer& midi, int numFrames) noexcept
{
    const int channel = midiChannel.load (std::memory_order_relaxed);
    int count = 0;
    {
        // The on-screen keys play on the chosen channel, so they pass its filter and a learn
        // hears them as it hears a device.
        const auto stamp = (std::uint8_t) (channel > 0 ? channel - 1 : 0);
        const int ready = uiMidiFifo.getNumReady();
        const auto scope = uiMidiFifo.read (ready);
        const auto take = [&] (int index)
        {
            auto e = uiMidi[(std::size_t)index];
            e.status = (std::uint8_t) ((e.status & 0xF0) | stamp);
            if (count < maxEvents && admitEvent (e, channel))
                midiEvents[(std::size_t)count++] = e;
        };
        for (int i = 0; i < scope.blockSize1; ++i)
            take (scope.startIndex1 + i);
        for (int i = 0; i < scope.blockSize2; ++i)
            take (scope.startIndex2 + i);
    }

    for (const auto meta : midi)
    {
        const auto* data = meta.data;
        if (meta.numBytes < 3)
            continue;
        // A host that places an event outside its block still has it played in the block.
        const int offset = std::clamp (meta.samplePosition, 0, std::max (numFrames - 1, 0));
        const sampler::MidiEvent e{offset, data[0], data[1], data[2]};
        if (admitEvent (e, channel) && count < maxEvents)
            midiEvents[(std::size_t)count++] = e;
    }
    return count;
}

bool DrumProcessor::admitEvent (const sampler::MidiEvent& e, int channel) noexcept
{
    if (!onChosenChannel (e.status, channel))
        return false;
    // Armed by the drum maps' learn actions; the tick disarms it once the learn is taken.
    const auto kind = e.status & 0xF0;
    if ((kind == 0xB0 || (kind == 0x90 && e.data2 > 0)) &&
        surface.drumMaps.learnArmed.load (std::memory_order_relaxed))
    {
        const auto scope = learnFifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 > 0)
            learnMidi[(std::size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] =
                (std::uint16_t) (e.status | (e.data1 << 8));
    }
    return true;
}

void DrumProcessor::addChunkToHost (juce::AudioBuffer<float>& buffer, const LoadedKit& kit, int pos,
                                    int len) noexcept
{
    if (len <= 0)
        return;
    const int channels = buffer.getNumChannels();
    const int buses = (int)kit.kit.buses.size();
    const int returns = (int)kit.kit.returns.size();
    const auto engineChannel = [&] (int index) -> const float*
    { return index >= 0 && index < kit.outputChannels ? kit.outputs[(std::size_t)index] : nullptr; };
    const auto add = [&] (int hostChannel, int index)
    {
        if (const float* source = engineChannel (index))
        {
            buffer.addFrom (hostChannel, pos, source, len);
            if (hostChannel < 64 * (int)renderedChannels.size())
                renderedChannels[(std::size_t)hostChannel / 64] |= std::uint64_t{1} << (hostChannel % 64);
            else
                wroteAboveMarks = true;
        }
    };

    if (mainChannel >= 0 && mainChannel < channels)
    {
        add (mainChannel, 2 * buses);
        if (mainChannel + 1 < channels)
            add (mainChannel + 1, 2 * buses + 1);
    }
    for (int i = 0; i < std::min (buses, maxKitBuses); ++i)
    {
        const int c = busChannel[(std::size_t)i];
        if (c < 0 || c >= channels)
            continue;
        const int side = busMonoSide[(std::size_t)i];
        if (side >= 0)
        {
            if (c + side < channels)
                add (c + side, 2 * i);
        }
        else if (c + 1 < channels)
        {
            add (c, 2 * i);
            add (c + 1, 2 * i + 1);
        }
    }
    for (int k = 0; k < std::min (returns, maxKitReturns); ++k)
    {
        const int c = returnChannel[(std::size_t)k];
        if (c >= 0 && c + 1 < channels)
        {
            add (c, 2 * buses + 2 + 2 * k);
            add (c + 1, 2 * buses + 3 + 2 * k);
        }
    }
}

void DrumProcessor::computeOutputMaps (int buses, int returns) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const int stereo = outputs.stereoOutputs.load (relaxed);
    const int mono = outputs.monoOutputs.load (relaxed);
    const int busCount = getBusCount (false);

    const auto firstChannel = [&] (int b) -> int
    {
        if (b == 0)
            return 0;
        if (b >= busCount)
            return -1;
        const auto* bus = getBus (false, b);
        if (bus == nullptr || !bus->isEnabled() || bus->getNumberOfChannels() != (b < stereo ? 2 : 1))
            return -1;
        return getChannelIndexInProcessBlockBuffer (false, b, 0);
    };
    // The processor bus of an output number; -1 when there is no such output (never another
    // output's channel).
    const auto busOf = [&] (int number) { return outputBusOf (number, stereo, mono); };

    for (int i = 0; i < buses; ++i)
    {
        const int number = outputs.busOutputNumbers[(std::size_t)i].load (relaxed);
        const int b = busOf (number);
        const int channel = b >= 0 ? firstChannel (b) : -1;
        busChannel[(std::size_t)i] = channel;
        busMonoSide[(std::size_t)i] = channel < 0 ? -1 : (number <= stereo ? -1 : 0);
    }
    for (int k = 0; k < returns; ++k)
    {
        const int b = busOf (outputs.returnOutputNumbers[(std::size_t)k].load (relaxed));
        // Returns always write a pair: a mono output cannot take one.
        returnChannel[(std::size_t)k] = b >= 0 && b < stereo ? firstChannel (b) : -1;
    }
    const int main = outputs.mainBus.load (relaxed);
    mainChannel = main >= 0 && main < stereo ? std::max (firstChannel (main), 0) : -1;
}

void DrumProcessor::applyOutputLevel (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (n < 1)
        return;
    const int channels = buffer.getNumChannels();
    const float g0 = outputGain.current;
    outputGain.advance (n);
    const float g1 = outputGain.current;
    const float step = (g1 - g0) / (float)n;
    if ((step != 0.0f || g0 != 1.0f) && channels > 0 && !buffer.hasBeenCleared())
        for (int c = 0; c < channels; ++c)
        {
            float* data = buffer.getWritePointer (c);
            for (int t = 0; t < n; ++t)
                data[t] *= g0 + (float)(t + 1) * step;
        }

    const auto peakOf = [&] (int c)
    {
        if (c >= channels || buffer.hasBeenCleared())
            return 0.0f;
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), n);
        return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    };
    const float left = peakOf (0);
    raiseTo (meterPeaks[0], left);
    raiseTo (meterPeaks[1], left);
    meterUpdates.fetch_add (1, std::memory_order_relaxed);
    const float right = peakOf (1);
    raiseTo (meterPeaks[2], right);
    raiseTo (meterPeaks[3], right);
    meterUpdates.fetch_add (1, std::memory_order_relaxed);
}

void DrumProcessor::reportMiss (MissStop::Kind kind) noexcept
{
    if (missStop.enabled.load (std::memory_order_relaxed) == 0 ||
        missStop.busy.load (std::memory_order_relaxed) != 0)
        return;
    // The first miss's time and kind are in place before the count that tells the tick (which
    // reads the count first) that there is a record to read.
    if (missStop.count.load (std::memory_order_relaxed) == 0)
    {
        missStop.atSeconds.store (missStop.nowSeconds, std::memory_order_relaxed);
        missStop.kind.store (kind, std::memory_order_relaxed);
    }
    missStop.count.fetch_add (1, std::memory_order_release);
    missStop.stopped.store (1);
    tickWake.signal(); // the tick logs the stop at once, also from its rest pace
}

void DrumProcessor::applyStopFade (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const bool stopped = missStop.stopped.load (std::memory_order_relaxed) != 0;
    const float target = stopped ? 0.0f : 1.0f;
    if (!stopped && stopGain == target)
        return;
    const float step = n > 0 ? (target - stopGain) / (float)n : 0.0f;
    if (!buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* data = buffer.getWritePointer (c);
            for (int t = 0; t < n; ++t)
                data[t] *= stopGain + step * (float)(t + 1);
        }
    stopGain = target;
}

double DrumProcessor::highResolutionSeconds() noexcept
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks());
}

void DrumProcessor::measureRenderLoad (double startSeconds, int numFrames) noexcept
{
    const double blockSeconds = std::max (numFrames, 1) / std::max (sampleRate, 1.0);
    const double elapsed = renderClock() - startSeconds;
    const double ratio = elapsed / blockSeconds;
    if (ratio > 1.0 && !nonRealtime.load (std::memory_order_relaxed))
        reportMiss (MissStop::tooSlow);
    const double load = renderLoad.load (std::memory_order_relaxed);
    renderLoad.store ((float)(load + (ratio - load) * std::min (blockSeconds / 0.3, 1.0)),
                      std::memory_order_relaxed);
}
} // namespace halvek::drums
