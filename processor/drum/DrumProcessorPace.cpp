// The pace of the housekeeping tick. The tick slows to TickPace::restPeriodMs once everything it
// serves has rested for a second; each duty of tick() is then served on time as follows:
//   - lines logged off the message thread: the log's off-thread hook wakes the tick;
//   - the reload queue, a kit load or its measuring, the kit host's collections and removals, the
//     load grace, piece jobs, a learn, downloads (productRests) and a groove that plays or waits
//     to be freed: none rests, so the tick stays busy; each starts from a call that wakes the
//     tick (loadKit, queueReload, the editor showing, a parameter, a session restored); a groove
//     plays through each transport change the tick follows, so it is busy for them;
//   - the render's stops, its notes, voices and sound: the first block with activity after the
//     slowing writes the tick's wake (a stop writes it at once), and notes or sound keep it busy;
//   - parameters (curves, automation, host relays, chains' latency): a processor listener wakes
//     the tick, on the audio thread through the wake;
//   - the periodic looks (the kit file and its return, the sample files, the MIDI devices) keep
//     their own clocks, which the slow tick still reaches: their periods are whole multiples of it;
//     the file facts they read are read again once a second while every instance rests (its
//     pacer), and at once as one wakes.
// A hidden editor slows its own tick with this one's rest and is told when it ends.
#include "processor/drum/DrumProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace halvek::drums
{
void DrumProcessor::paceTick()
{
    const int period = tickPace.afterTick (tickRests());
    if (period != getTimerInterval())
    {
        startTimer (period);
        tickProbe_.processorPaced (period);
        factsPace.rest (period == TickPace::restPeriodMs);
        if (period == TickPace::busyPeriodMs)
            tickWakeListeners.call ([] (TickWakeListener& l) { l.tickWoke(); });
    }
    // Armed already when this tick began (timerCallback); a busy pace needs no wake.
    if (!tickPace.slow())
        tickWake.disarm();
}

void DrumProcessor::wakeTick()
{
    tickPace.wake();
    tickWake.disarm();
    if (isTimerRunning() && getTimerInterval() != TickPace::busyPeriodMs)
    {
        startTimer (TickPace::busyPeriodMs);
        tickProbe_.processorPaced (TickPace::busyPeriodMs);
        factsPace.rest (false);
        tickWakeListeners.call ([] (TickWakeListener& l) { l.tickWoke(); });
    }
}

void DrumProcessor::editorShows (bool showing)
{
    editorShowing = showing;
    // The editor shows or hides its meters' taps first: the render meters again from its next
    // block, not from the next tick.
    meterDisplays.store (surface.meterTapCount.load (std::memory_order_relaxed), std::memory_order_relaxed);
    if (showing)
        wakeTick();
}

bool DrumProcessor::tickRests()
{
    // The render: no note since the last tick, no voice sounding, the output silent, no new stop.
    const auto notes = noteOnCount.load (std::memory_order_relaxed);
    if (std::exchange (notesSeenByTick, notes) != notes || voiceCount.load (std::memory_order_relaxed) > 0 ||
        std::max (meterPeaks[0].load (std::memory_order_relaxed),
                  meterPeaks[2].load (std::memory_order_relaxed)) > RestWake::silentPeak ||
        missStop.count.load() != stopSeen || grooves.transportChanged.load())
        return false;
    if (editorShowing || !startupDone || kitBusy() || loadGrace.load() || !kitHost_.rests() ||
        kitDownloading())
        return false;
    if (!reloadQueue().entries.empty() || log_.writerRuns())
        return false;
    if (surface.runningJob() != nullptr || surface.auditionCount() > 0 || !surface.queuedRequests().empty())
        return false;
    if (surface.drumMaps.learnArmed.load() || !surface.drumMaps.pendingTrigger.empty())
        return false;
    if (const juce::AudioProcessorParameter* play = parameters.groovePlay;
        play != nullptr && play->getValue() >= 0.5f)
        return false;
    if (grooveLoader.retiredCount() > 0)
        return false;
    return productRests();
}

void DrumProcessor::watchTickWake (bool watch)
{
    if (watch == tickWakeWatched || tickWake.fd() < 0)
        return;
    // Without a message loop (an offline tool) nothing is registered and the tick keeps its pace.
    if (watch && juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    tickWakeWatched = watch;
    if (watch)
    {
        juce::LinuxEventLoop::registerFdCallback (tickWake.fd(),
                                                  [this] (int)
                                                  {
                                                      tickWake.drain();
                                                      wakeTick();
                                                  });
        return;
    }
    juce::LinuxEventLoop::unregisterFdCallback (tickWake.fd());
    tickWake.disarm();
    tickWake.drain();
}

void DrumProcessor::wakeTickFromAnyThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        wakeTick();
    else
        tickWake.signal();
}

void DrumProcessor::ParameterWatch::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    processor.quickRest.changed();
    processor.wakeTickFromAnyThread();
}

void DrumProcessor::ParameterWatch::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    processor.quickRest.changed();
}
} // namespace halvek::drums
