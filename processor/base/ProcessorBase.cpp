// The processor base: construction, the host questions it answers, the prepare step and the audio
// callback entry with its timing, late test, change hand-shake and load meter.
#include "processor/base/ProcessorBase.h"

#include "core/memory/PopulatePages.h"

#include <algorithm>
#include <cmath>

namespace halvek
{
namespace
{
// A settled edit with no fade of its own ramps over this long.
constexpr double defaultRampSeconds = 0.02;

// The bypass lines hold one second; an absurd rate must not size them beyond reason.
constexpr double largestLineFrames = 768000.0;

int oneSecondLineLength (double sampleRate)
{
    const double frames = std::isfinite (sampleRate) ? std::ceil (sampleRate) : 1.0;
    return (int)juce::jlimit (1.0, largestLineFrames, frames) + 1;
}

// The ring length a bypass line needs for `latency`: whole 4 KB pages of samples, within the line.
int bypassRingLength (int latency, int capacity)
{
    constexpr int pageSamples = 1024;
    const auto wanted =
        std::max ((std::int64_t)std::max (latency, 0) + 1, (std::int64_t)ProcessorBase::shortestBypassRing);
    const auto paged = (wanted + pageSamples - 1) / pageSamples * pageSamples;
    return (int)std::clamp (paged, (std::int64_t)1, (std::int64_t)std::max (capacity, 1));
}
} // namespace

ProcessorBase::ProcessorBase (juce::String processorName, BusSpec spec)
    : juce::AudioProcessor (makeBuses (spec)), name (std::move (processorName)), busSpec (std::move (spec))
{
    // Built here, off the audio thread, so that a bypassed block before the first prepare never
    // allocates: one second at the highest common rate for each enabled output channel.
    rebuildBypassLines (std::max (getTotalNumOutputChannels(), 1), unpreparedLineLength);
}

ProcessorBase::~ProcessorBase() = default;

void ProcessorBase::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    prepareCallbackEntry (sampleRate, maximumBlockSize);
}

void ProcessorBase::prepareCallbackEntry (double sampleRate, int maximumBlockSize)
{
    rebuildBypassLines (std::max (getTotalNumOutputChannels(), 1), oneSecondLineLength (sampleRate));

    if (softBypass != nullptr && !softBypassDelegated())
        softBypass->prepare (maximumBlockSize, std::max (getTotalNumOutputChannels(), 1), softBypassRampMs, 0,
                             sampleRate);

    lastCallbackMs.store (noCallbackYet);

    threeBlocksMs = std::max (maximumBlockSize, 1) * 3000.0 / std::max (sampleRate, 1.0);
    lateThresholdMs.store (std::max (threeBlocksMs, minLateMs));

    fadeSampleRate.store (sampleRate);
    hardChanges.fetch_add (1); // the next block jumps to whatever the state holds now

    loadSampleRate.store (sampleRate);
    lastBlockMicros.store (0.0f);
    averageLoad.store (0.0f);
    peakLoad.store (0.0f);
    prepared.store (true);
}

void ProcessorBase::rebuildBypassLines (int lineCount, int lineLength)
{
    const std::lock_guard lock (bypassLinesMutex);
    bypassLines.assign ((size_t)lineCount, BypassLine{});
    // Fresh zeros, whose pages cost nothing until a bypass writes them; they stand for the silence
    // before the first block, so the whole ring counts as history.
    const int ring = bypassRingLength (getLatencySamples(), lineLength);
    for (auto& line : bypassLines)
    {
        line.buffer = decltype (line.buffer) ((size_t)lineLength);
        line.length = line.history = ring;
    }
    bypassPresentLength.store (ring);
    if (!nonRealtime.load())
        presentBypassLines();
    bypassPrimed.store (false);
}

void ProcessorBase::presentBypassLines() noexcept
{
    // The standalone application's player never bypasses the processor: its lines are never
    // written there, and their pages (every output channel's, 54 in the product) need not be
    // resident.
    if (wrapperType == wrapperType_Standalone)
        return;
    const auto bytes = (std::size_t)bypassPresentLength.load() * sizeof (float);
    for (auto& line : bypassLines)
        makePagesPresent (line.buffer.data(), std::min (bytes, line.buffer.size() * sizeof (float)));
}

void ProcessorBase::prepareBypassLatency (int latency)
{
    const std::lock_guard lock (bypassLinesMutex);
    if (bypassLines.empty())
        return;
    const int ring = bypassRingLength (latency, (int)bypassLines.front().buffer.size());
    if (ring <= bypassPresentLength.load())
        return;
    bypassPresentLength.store (ring);
    if (!nonRealtime.load())
        presentBypassLines();
}

void ProcessorBase::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    if (!isNonRealtime && nonRealtime.load())
    {
        const std::lock_guard lock (bypassLinesMutex);
        presentBypassLines();
    }
    nonRealtime.store (isNonRealtime);
}

bool ProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isLayoutListed (busSpec, layouts);
}

bool ProcessorBase::waitForKit (double)
{
    return true;
}

//==================================================================================================
void ProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const double now = clock();
    const double startMs = now;

    // Late test: a gap longer than the threshold since the previous callback.
    const double previous = lastCallbackMs.exchange (now);
    bool missed = false;
    if (previous != noCallbackYet)
    {
        const bool late = now - previous > lateThresholdMs.load();
        callbackLate.store (late, std::memory_order_relaxed);
        missed = late && !nonRealtime.load();
    }
    else
    {
        callbackLate.store (false, std::memory_order_relaxed);
    }
    lateSinceAck = lateSinceAck || missed;

    // Change hand-shake: what moved since the last acknowledgement decides the block's mode.
    const int inProgress = changesInProgress.load();
    const int soft = softChanges.load();
    const int hard = hardChanges.load();
    takenFadeSeconds = requestedFadeSeconds.load();

    BlockStart start;
    if (lateSinceAck || hard != ackedHard)
    {
        start.mode = BlockStart::jump;
    }
    else if (soft != ackedSoft)
    {
        const double seconds = takenFadeSeconds > 0.0 ? takenFadeSeconds : defaultRampSeconds;
        const double frames =
            juce::jlimit (0.0, 1.0e9, fadeSampleRate.load (std::memory_order_relaxed) * seconds);
        start.mode = BlockStart::ramp;
        start.rampSamples = std::max ((std::int32_t)std::lround (frames), (std::int32_t)1);
    }
    start.changing = inProgress != 0;
    start.softCount = soft;
    start.hardCount = hard;
    blockStart = start;
    renderAcknowledged = false;

    if (hostFlags != nullptr)
        if (const auto* bypass = getBypassParameter())
            *hostFlags = bypass->getValue() > 0.5f ? (*hostFlags | 1u) : (*hostFlags & ~1u);

    const bool rampAfterRender = softBypass != nullptr && !softBypassDelegated();
    if (softBypass != nullptr)
    {
        if (rampAfterRender)
            softBypass->captureBypassInput (buffer, getMainBusNumInputChannels());
        else
            *hostFlags = softBypass->targetIsWet() ? (*hostFlags & ~4u) : (*hostFlags | 4u);
    }

    try
    {
        renderBlock (buffer, midi);
        if (rampAfterRender)
            softBypass->applyBypassRamp (buffer);
    }
    catch (...)
    {
        measureLoad (numSamples, startMs);
        throw;
    }

    if (!renderAcknowledged)
        acknowledgeChanges();

    measureLoad (numSamples, startMs);
}

bool ProcessorBase::softBypassDelegated() const noexcept
{
    return hostFlags != nullptr && softBypass != nullptr && softBypass->mode == SoftBypass::latencyMatchedDry;
}

bool ProcessorBase::acknowledgeChanges() noexcept
{
    const auto& start = blockStart;
    if (start.changing || changesInProgress.load() != 0 || softChanges.load() != start.softCount ||
        hardChanges.load() != start.hardCount)
        return false;

    ackedSoft = start.softCount;
    ackedHard = start.hardCount;
    lateSinceAck = false;
    if (start.mode != BlockStart::unchanged)
    {
        // A larger fade asked for during the block is not the one taken: it survives.
        double taken = takenFadeSeconds;
        requestedFadeSeconds.compare_exchange_strong (taken, 0.0);
        takenFadeSeconds = 0.0;
    }
    renderAcknowledged = true;
    return true;
}

void ProcessorBase::measureLoad (int numSamples, double startMs) noexcept
{
    const double elapsedMs = clock() - startMs;
    const double rate = loadSampleRate.load (std::memory_order_relaxed);
    const double blockMs = numSamples > 0 && rate > 0.0 ? numSamples * 1000.0 / rate : 0.0;
    const double load = blockMs > 0.0 ? elapsedMs / blockMs * 100.0 : 0.0;

    lastBlockMicros.store ((float)(elapsedMs * 1000.0), std::memory_order_relaxed);
    const double average = averageLoad.load (std::memory_order_relaxed);
    averageLoad.store ((float)(average + (load - average) * 0.1), std::memory_order_relaxed);
    const double peak = peakLoad.load (std::memory_order_relaxed);
    peakLoad.store ((float)std::max (peak * 0.999, load), std::memory_order_relaxed);
}
} // namespace halvek
