// The housekeeping of one instance (10 Hz, slower at rest: DrumProcessorPace.cpp): reload queue, start-up
// kit, kit file watch, learned sample locations, kit host poll, piece jobs, sample refresh, learn events,
// grooves, automation, load grace and the engine's log lines; the timer around it (guarded, timed by the tick
// probe), what an opening editor starts, and the text of the stop notice. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "core/threads/TickDepth.h"
#include "processor/drum/TickClock.h"

#include <cmath>
#include <exception>
#include <map>

namespace halvek::drums
{
namespace
{
constexpr double graceMs = 1000.0;
constexpr double samplesCheckMs = 2000.0;
} // namespace

void DrumProcessor::timerCallback()
{
    // A step that throws costs this tick only: the timer keeps running and the next tick comes.
    // The wake is armed before the tick reads what it serves, not after: a line or a parameter
    // that comes off the message thread while it reads, once read past, still brings the next tick.
    if (tickPace.slowsIfRests())
        tickWake.arm();
    const double start = tickProbe_.now();
    try
    {
        tick();
    }
    catch (const std::exception& e)
    {
        log_.log ("tick failed: %s", e.what());
    }
    catch (...)
    {
        log_.log ("tick failed: unknown exception");
    }
    tickProbe_.processorTickEnded (start, tickProbe_.now());
    paceTick();
}

void DrumProcessor::editorOpened (const juce::String& what)
{
    log_.setFile (dataFolder (product_).getChildFile ("diagnostics.log"));
    tickProbe_.editorOpened (what);
    editorShows (true);
}

void DrumProcessor::tick()
{
    const double now = tickClock::nowMs();
    tickStartMs.store (now);
    DiagLog::startPendingWrites(); // lines the audio thread or a loader logged since the last tick
    startQueuedReload (reloadQueue());

    const ScopedTickDepth scope;
    inserts_.poll(); // chains whose modules changed latency are published again

    // A new stop of the render is logged once. The count is read first: the render writes the
    // first miss's time and kind before it raises the count.
    const auto stops = missStop.count.load (std::memory_order_acquire);
    if (stops != stopSeen)
    {
        if (stops > 0 && stopSeen == 0)
            log_.log ("%s",
                      stopNoticeText (stops, missStop.kind.load(), missStop.atSeconds.load()).toRawUTF8());
        stopSeen = stops;
    }

    watchKitFile();
    if (!startupDone)
        startupStep();
    mergeLearnedLocations();
    kitHost_.poll();
    logKitReady();
    surface.poll(); // finished variant, user-sample and audition jobs; queued requests start
    // The engine meters while any meter is shown: the shown meter taps are the open displays.
    meterDisplays.store (surface.meterTapCount.load (std::memory_order_relaxed), std::memory_order_relaxed);

    // Every 2 s: up to 400 of the playing kit's sample files are checked for changes,
    // and the pieces that play a changed one are prepared again; not while the product downloads
    // the kit, whose files change as its parts arrive.
    if (lastSampleCheckMs <= 0.0)
        lastSampleCheckMs = now;
    if (tickClock::due (lastSampleCheckMs, samplesCheckMs, now))
    {
        lastSampleCheckMs = now;
        if (auto* kit = kitHost_.current(); kit != nullptr && kit->engine != nullptr && !kitDownloading())
            kit->engine->refreshChangedSamples (400);
    }

    drainLearnQueue();
    freeRetiredGrooves();
    applyCurveParameters();
    if (automation_ != nullptr)
        automation_->sync();
    hostRelays_.sync();
    keepGrooveHonest();
    followGrooveTempo();
    updateLoadGrace (tickClock::nowMs());
    refreshOutputNames();
    midiDevices_.poll (now);
    productTick();
}

void DrumProcessor::startupStep()
{
    if (state_.kitPath.get().isNotEmpty() || !requestedPath.empty() ||
        kitHost_.status.load() != KitHost::noKit)
    {
        startupDone = true;
        return;
    }
    const auto kit = startupKit();
    if (!kit.has_value())
        return;
    startupDone = true;
    if (kit->isNotEmpty() && juce::File::isAbsolutePath (*kit) && juce::File (*kit).existsAsFile())
    {
        startupLoad = true;
        loadKit (*kit);
    }
}

void DrumProcessor::mergeLearnedLocations()
{
    std::vector<std::pair<std::string, std::string>> learned;
    {
        const std::lock_guard lock (learned_->mutex);
        learned.swap (learned_->entries);
    }
    if (learned.empty())
        return;

    std::map<std::string, std::string> merged;
    juce::StringArray lines;
    lines.addLines (state_.sampleLocations.get());
    for (const auto& line : lines)
    {
        const int tab = line.indexOfChar ('\t');
        if (tab >= 1)
            merged[line.substring (0, tab).toStdString()] = line.substring (tab + 1).toStdString();
    }
    for (auto& [key, location] : learned)
        merged[key] = location;

    juce::StringArray written;
    for (const auto& [key, location] : merged)
        written.add (juce::String (key) + "\t" + juce::String (location));
    state_.sampleLocations.set (written.joinIntoString ("\n"));
}

void DrumProcessor::drainLearnQueue()
{
    auto& maps = surface.drumMaps;
    std::uint16_t tap = 0;
    for (int n = 0; n < learnCapacity && readLearnedMidi (tap); ++n)
    {
        const int status = tap & 0xF0;
        const int data = (tap >> 8) & 0x7F;
        if (status == 0x90 && !maps.pendingTrigger.empty())
            maps.flushMapEdit (data);
        else if (status == 0xB0 && maps.learnArmed.load())
            maps.flushControllerLearn (data);
    }
}

void DrumProcessor::keepGrooveHonest()
{
    auto* play = parameters.groovePlay;
    if (play == nullptr)
        return;
    if (grooves.transportChanged.exchange (false))
        play->setValueNotifyingHost (0.0f);
    if (static_cast<const juce::AudioProcessorParameter*> (play)->getValue() >= 0.5f &&
        grooves.publishedGroove.load() == nullptr && kitHost_.status.load() != KitHost::loadingKit)
    {
        play->setValueNotifyingHost (0.0f);
        // The skin takes the user to the groove browser to pick one.
        ++surface.grooveRequests;
    }
}

void DrumProcessor::followGrooveTempo()
{
    const juce::AudioProcessorParameter* original = parameters.grooveOrigBpm;
    const float own = grooves.grooveTempo.load();
    if (original == nullptr || original->getValue() < 0.5f || !(own > 0.0f) || grooves.hostTempoKnown.load())
        return;
    if (state_.tempo.get() != own)
        state_.tempo.set (own);
}

void DrumProcessor::logKitReady()
{
    // Once per kit the processor took up: every take is read and measured, so every note sounds.
    const auto* kit = kitHost_.current();
    if (kit == nullptr || kit != adoptedKit || kit == readyLogged || !kit->measuringEnded.load())
        return;
    readyLogged = kit;
    const int takes = kit->engine != nullptr ? (int)kit->engine->takesLoaded.load() : 0;
    log_.log ("kit ready: %d takes read", takes);
}

bool DrumProcessor::kitBusy() const noexcept
{
    if (kitHost_.status.load() == KitHost::loadingKit)
        return true;
    const auto* kit = kitHost_.current();
    return kit != nullptr && !kit->measuringEnded.load();
}

void DrumProcessor::updateLoadGrace (double now)
{
    if (loadGrace.load() && kitBusy())
        loadGraceUntilMs = now + graceMs;
    loadGrace.store (loadGraceUntilMs > now);
    missStop.busy.store (loadGrace.load() ? 1 : 0);
}

juce::String DrumProcessor::stopNoticeText (std::int32_t count, std::int32_t reason, double seconds)
{
    if (count == 0)
        return {};
    static const char* const reasons[] = {"your drive couldn't keep up", "the kit was still loading",
                                          "your computer couldn't keep up", "an effect glitched"};
    const juce::String why = reason >= 1 && reason <= 4 ? reasons[reason - 1] : "";
    juce::String at;
    if (seconds >= 0.0)
    {
        const auto tenths = (std::int64_t)std::floor (seconds * 10.0);
        at = " at " + juce::String (tenths / 600) + ":" +
             juce::String ((tenths / 10) % 60).paddedLeft ('0', 2) + "." + juce::String (tenths % 10);
    }
    return "Stopped" + at + " because " + why + ". Click to play again.";
}
} // namespace halvek::drums

namespace halvek::drums
{
juce::String DrumProcessor::stopReportText() const
{
    if (missStop.stopped.load() == 0)
        return {};
    return stopNoticeText (missStop.count.load (std::memory_order_acquire), missStop.kind.load(),
                           missStop.atSeconds.load());
}

void DrumProcessor::clearStopReport()
{
    missStop.stopped.store (0);
    missStop.kind.store (MissStop::none);
    missStop.atSeconds.store (-1.0);
    missStop.count.store (0);
    stopSeen = 0;
}

int DrumProcessor::automationIndexOf (const juce::String& parameterId) const
{
    if (automation_ == nullptr)
        return -1;
    return slotHostIndex (automation_->slotOf (parameterId.toStdString()));
}
} // namespace halvek::drums
