// Groove playback around the player: pattern take-over, tempo choice, the play switch and the
// host transport.
#include "grooves/player/GroovePlayback.h"

#include <cmath>

namespace halvek::drums
{
HostTransport HostTransport::from (juce::AudioPlayHead* playHead)
{
    HostTransport host;
    if (playHead == nullptr)
        return host;
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return host;
    host.valid = true;
    host.playing = position->getIsPlaying();
    if (const auto bpm = position->getBpm(); bpm.hasValue())
        host.bpm = std::max (*bpm, 0.0);
    return host;
}

double GroovePlayback::effectiveTempo (const HostTransport& host, const GrooveControls& controls) noexcept
{
    const double hostTempo = host.valid ? std::max (host.bpm, 0.0) : 0.0;
    const bool hostPlaying = host.valid && host.playing;
    hostTempoKnown.store (hostTempo > 0.0, std::memory_order_relaxed);

    const double fromGroove = grooveTempo.load (std::memory_order_relaxed);
    const double setting = tempoSetting.load (std::memory_order_relaxed);

    double tempo = 0.0;
    const bool grooveTempoApplies = controls.originalTempo >= 0.5f && fromGroove > 0.0
                                    && ((hostTempo > 0.0 && ! hostPlaying)
                                        || (hostTempo <= 0.0 && std::abs (setting - fromGroove) < 0.01));
    if (grooveTempoApplies)
    {
        usingGrooveTempo.store (true, std::memory_order_relaxed);
        tempo = hostTempo > 0.0 ? fromGroove : setting;
    }
    else
    {
        usingGrooveTempo.store (false, std::memory_order_relaxed);
        tempo = hostTempo > 0.0 ? hostTempo : setting;
    }
    tempoInUse.store ((float) tempo, std::memory_order_relaxed);
    return tempo;
}

int GroovePlayback::renderGroove (int numFrames, sampler::MidiEvent* events, int count, int capacity,
                                  const HostTransport& host, const GrooveControls& controls,
                                  double sampleRate) noexcept
{
    // The count first, then one read of the published pattern: the pattern read is the one of
    // that publication or a later one, so once the count is acknowledged the loader may free
    // every pattern replaced up to it.
    const auto publication = publications.load (std::memory_order_acquire);
    const GroovePattern* published = publishedGroove.load (std::memory_order_acquire);
    if (published != player.pattern)
    {
        player.flushNotes = player.flushNotes || player.playing || player.hasSoundingNotes();
        player.playing = player.starting = false;
        player.pattern = published;
    }
    acknowledgedGroove.exchange (published, std::memory_order_acq_rel);
    acknowledgedPublication.store (publication, std::memory_order_release);

    const double tempo = effectiveTempo (host, controls);

    const bool hostPlaying = host.valid && host.playing;
    if (transportSeen && hostPlaying != lastPlaying)
        transportChanged.store (true, std::memory_order_relaxed);
    transportSeen = true;
    lastPlaying = hostPlaying;

    if (controls.play < 0.5f || transportChanged.load (std::memory_order_relaxed))
    {
        if (player.playing)
        {
            player.playing = player.starting = false;
            player.flushNotes = true;
        }
        else if (player.starting)
        {
            player.starting = false;
            player.flushNotes = player.flushNotes || player.hasSoundingNotes();
        }
    }
    else if (! player.playing && ! player.starting)
    {
        player.starting = player.pattern != nullptr;
    }

    // The nearest of the three speeds, halves rounded up as std::lround would, NaN the first:
    // worked out with two comparisons, so that a groove at rest calls no maths library.
    player.speedIndex = !(controls.speed >= 0.5f) ? 0 : controls.speed < 1.5f ? 1 : 2;

    const int written = player.render (numFrames, playerEvents.data(), playerCapacity, tempo, sampleRate);
    for (int i = 0; i < written && count < capacity; ++i)
        events[count++] = playerEvents[(size_t) i];
    return count;
}
} // namespace halvek::drums
