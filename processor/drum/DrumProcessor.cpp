// The drum processor's construction, prepare step, render entry with the output guard, the
// offline switch and the on-screen keys' MIDI queue.
#include "processor/drum/DrumProcessor.h"

#include "core/log/DiagLog.h"
#include "core/state/Field.h"
#include "processor/drum/TickClock.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums
{
namespace
{
bool loadedAsAudioUnit()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_AudioUnit;
}

juce::Identifier stateTag (const DrumProduct& product)
{
    return product.tag.isNotEmpty() ? juce::Identifier (product.tag) : juce::Identifier ("HALVEK");
}
} // namespace

DrumProcessor::DrumProcessor (DrumProduct product, int)
    : ProcessorBase (product.name, busSpecFor (product, loadedAsAudioUnit())), product_ (std::move (product)),
      state_ (stateTag (product_)), notices_ (dataFolder (product_).getChildFile ("notices.xml"))
{
    parameters = createParameters (hostSet, internalSet);
    addListener (&parameterWatch);
    parameterStore.addListener (&parameterWatch);
    hostFlags = &guard.flags;
    busChannel.fill (-1);
    busMonoSide.fill (-1);
    returnChannel.fill (-1);
    outputGain.jumpTo (1.0f);
    automationParametersMade = std::all_of (parameters.automation.begin(), parameters.automation.end(),
                                            [] (auto* p) { return p != nullptr; });

    const auto counts = outputCounts (product_);
    outputs.stereoOutputs = counts.stereo;
    outputs.monoOutputs = counts.mono;

    state_.attach (hostSet);
    state_.attach (internalSet);
    installCallbacks();
    startTimer (TickPace::busyPeriodMs);
    watchTickWake (true);
    log_.wakeOffThread ([this] { tickWake.signal(); });
}

DrumProcessor::~DrumProcessor()
{
    // The scan reads the product's preset texts: it ends before anything of this instance goes.
    if (factoryVariants_.valid())
        factoryVariants_.wait();
    leaveReloadQueue (reloadQueue(), *this);
    stopTimer();
    removeListener (&parameterWatch);
    parameterStore.removeListener (&parameterWatch);
    // The log's off-thread hook stays: threads may still log while the processor goes, and the
    // wake it signals outlives the log, disarmed now, so nothing is written.
    watchTickWake (false);
    tickWake.disarm();
    kitHost_.startHook = nullptr;
    state_.setObserver (nullptr);
    kitHost_.onLoaded = nullptr;
    kitHost_.beforePublish = nullptr;
    surface.onPieceSoundChanged = nullptr;
    surface.openUndoStep = nullptr;
    surface.closeUndoStep = nullptr;
    surface.busSoloClick = nullptr;
    surface.attach ({});
    surface.attachKitHost (nullptr); // gives back the processor's own hook, dropped next
    kitHost_.onChange = nullptr;
}

juce::AudioProcessorParameter* DrumProcessor::getBypassParameter() const
{
    return parameters.bypass;
}

bool DrumProcessor::bypassOn() const noexcept
{
    const juce::AudioProcessorParameter* bypass = parameters.bypass;
    return bypass != nullptr && bypass->getValue() >= 0.5f;
}

std::int32_t DrumProcessor::qualityLevel (int setting) noexcept
{
    static constexpr std::int32_t levels[] = {0, 1, 3};
    return levels[std::clamp (setting, 1, 3) - 1];
}

void DrumProcessor::prepareToPlay (double newRate, int maximumBlockSize)
{
    prepareCallbackEntry (newRate, maximumBlockSize);
    {
        // Prepared from here on: quality changes build their own tables, and the current mode's
        // are built now, before the first block.
        const std::lock_guard lock (qualityMutex);
        (void)buildQualityTables (nonRealtime.load() ? offlineQuality.load() : liveQuality.load());
    }

    const int channels = std::max (getTotalNumOutputChannels(), 1);
    const double oneSecond = std::isfinite (newRate) ? std::clamp (std::ceil (newRate), 1.0, 768000.0) : 1.0;
    {
        const std::lock_guard lock (guardLinesMutex);
        prepareGuard (guard, OutputGuard::raisedCosine, channels, maximumBlockSize, (int)oneSecond, newRate,
                      guardFadeMs);
        if (!nonRealtime.load())
            presentGuardLines (guard, renderLatency.load());
        setGuardDelay (guard, renderLatency.load());
    }

    // A processor prepared while bypassed starts silent, without a fade.
    const bool bypassed = bypassOn();
    guard.flags =
        bypassed ? (guard.flags | OutputGuard::hostBypassBit) : (guard.flags & ~OutputGuard::hostBypassBit);
    primeGuard (guard, guard.flags != 0);

    currentSampleRate.store (newRate);
    sampleRate = newRate;

    outputGain.sampleRate = newRate;
    outputGain.rampLength = (std::int32_t)std::floor (0.02 * newRate);
    outputGain.jumpTo (outputGain.target);

    // The kit host, the reload queue and the kit handling belong to the message thread: a host
    // that prepares from another thread has the reload made there. Offline, the wait below
    // needs the reload asked for first, so the handing over is waited for (it gives up as the
    // offline wait does, when the message thread stops answering).
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
    {
        reloadForRate (newRate);
    }
    else
    {
        auto asked = std::make_shared<juce::WaitableEvent>();
        const bool posted = juce::MessageManager::callAsync (
            [this, newRate, asked, alive = std::weak_ptr<bool> (alive_)]
            {
                if (alive.lock() != nullptr)
                    reloadForRate (newRate);
                asked->signal();
            });
        if (posted && isNonRealtime())
            asked->wait (reloadHandOverMs);
    }
    if (isNonRealtime())
        waitForKitOffline();
}

void DrumProcessor::reloadForRate (double newRate)
{
    // A kit built for another rate is loaded again at this one.
    if (const auto* kit = kitHost_.current();
        kit != nullptr && !kit->path.empty() && kit->sampleRate != newRate && !kitAway)
    {
        DiagLog::logAll ("reloading kit at %.0f Hz", newRate);
        leaveReloadQueue (reloadQueue(), *this);
        kitHost_.load (kit->path, newRate);
    }
    else if (kitHost_.status.load() == KitHost::loadingKit && kitHost_.sampleRate.load() != newRate &&
             !requestedPath.empty())
    {
        kitHost_.load (requestedPath, newRate);
    }
}

void DrumProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    const bool wasOffline = nonRealtime.load();
    {
        // The new mode's quality has its tables before the audio thread can switch to it. Should
        // they not be had, the host's mode still changes and its voices fall back to cubic weights.
        const std::lock_guard lock (qualityMutex);
        if (isPrepared())
            (void)buildQualityTables (isNonRealtime ? offlineQuality.load() : liveQuality.load());
        ProcessorBase::setNonRealtime (isNonRealtime);
    }
    if (!isNonRealtime && wasOffline)
    {
        const std::lock_guard lock (guardLinesMutex);
        presentGuardLines (guard, renderLatency.load());
    }
    if (isNonRealtime && !wasOffline)
        waitForKitOffline();
}

void DrumProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    // Host automation of the relayed parameters ("master" drives "output") reaches its targets.
    if (hostRelays_.pushToTargets())
        quickRest.changed();

    const int lineSize = guard.channels.empty() ? 0 : (int)guard.channels.front().line.size();
    const int latency = renderLatency.load (std::memory_order_relaxed);
    if (std::min (std::max (latency, 0), lineSize) != guard.delay)
        setGuardDelay (guard, latency);

    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    // Read pointers keep the buffer marked clear, so that the render's own clear costs nothing.
    const auto begun = beginBlock (guard, buffer.getArrayOfReadPointers(), channels, n, isCallbackLate(),
                                   buffer.hasBeenCleared());

    // A block the render added nothing to stays marked clear, so that a host that keeps its buffer
    // (the standalone player) need not clear it again.
    renderMain (buffer, midi, (begun & 0x100) == 0);

    const int guarded = std::min (channels, (int)guard.channels.size());
    // Every channel the guard's pass left at rest is without a fade: none to look at one by one (a
    // multi-output host hands dozens of them).
    if (n <= 0 || (!guard.holding && guard.channelsAtRest >= guarded))
        return;
    for (int c = 0; c < guarded; ++c)
    {
        auto& channel = guard.channels[(std::size_t)c];
        // A channel without a fade is left alone, so that its buffer stays marked clear.
        if (!guard.holding && !channel.active)
            continue;
        float* out = buffer.getWritePointer (c);
        if (guard.holding)
        {
            const int held = std::min (n, (int)channel.held.size());
            std::copy_n (channel.held.data(), held, out);
            std::fill (out + held, out + n, 0.0f);
        }
        else
        {
            crossfade (channel, out, n);
        }
    }
}

//==================================================================================================
void DrumProcessor::pushUiEvent (std::uint8_t status, int data1, int data2) noexcept
{
    // A note, velocity or controller value outside 0..127 is dropped: masking it to seven bits
    // would play another note.
    if (data1 < 0 || data1 > 127 || data2 < 0 || data2 > 127)
        return;
    const auto scope = uiMidiFifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return;
    const int index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
    uiMidi[(std::size_t)index] = {0, status, (std::uint8_t)data1, (std::uint8_t)data2};
}

void DrumProcessor::injectNoteOn (int note, int velocity) noexcept
{
    pushUiEvent (0x90, note, velocity);
}

void DrumProcessor::injectNoteOff (int note, int velocity) noexcept
{
    pushUiEvent (0x80, note, velocity);
}

void DrumProcessor::injectController (int number, int value) noexcept
{
    pushUiEvent (0xB0, number, value);
}

bool DrumProcessor::readLearnedMidi (std::uint16_t& tap) noexcept
{
    const auto scope = learnFifo.read (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    tap = learnMidi[(std::size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    return true;
}

int DrumProcessor::addExtraEvents (int numFrames, sampler::MidiEvent* events, int count) noexcept
{
    auto* source = externalMidi_.load (std::memory_order_acquire);
    if (source == nullptr || count >= maxEvents)
        return count;
    // A device's MIDI: the channel filter and the learn tap, as for the host's.
    const int read =
        std::clamp (source->read (numFrames, events + count, maxEvents - count), 0, maxEvents - count);
    const int channel = midiChannel.load (std::memory_order_relaxed);
    for (int i = count, end = count + read; i < end; ++i)
        if (admitEvent (events[(std::size_t)i], channel))
            events[(std::size_t)count++] = events[(std::size_t)i];
    return count;
}

void DrumProcessor::setExternalMidi (ExternalMidi* source)
{
    const juce::ScopedLock lock (getCallbackLock());
    externalMidi_.store (source, std::memory_order_release);
}

} // namespace halvek::drums
