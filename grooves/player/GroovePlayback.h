// The processor's groove playback on the audio thread: takes over a newly published pattern,
// chooses the tempo, follows the "groovePlay" switch and the host transport, and adds the
// player's events to the block's event list.
#pragma once

#include "grooves/player/GroovePlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <atomic>

namespace halvek::drums
{
// What the host's play head says for a block.
struct HostTransport
{
    bool valid = false;
    double bpm = 0.0; // 0 = none
    bool playing = false;

    static HostTransport from (juce::AudioPlayHead* playHead);
};

// Values of the groove parameters for a block: switches are on at 0.5 or more; `speed` is the
// "grooveSpeed" choice index (0 "x1/2", 1 "x1", 2 "x2").
struct GrooveControls
{
    float play = 0.0f;
    float speed = 1.0f;
    float originalTempo = 0.0f;
};

class GroovePlayback
{
public:
    static constexpr int playerCapacity = 256;

    // The tempo in use: the host's, the tempo the groove's name gives, or the "tempo" setting.
    double effectiveTempo (const HostTransport& host, const GrooveControls& controls) noexcept;

    // Runs the player for a block of n frames and appends its events to `events` (holding `count`
    // of at most `capacity`); answers the new count.
    int renderGroove (int numFrames, sampler::MidiEvent* events, int count, int capacity, const HostTransport& host,
                      const GrooveControls& controls, double sampleRate) noexcept;

    // Set by the groove loader (message thread): the pattern to play, null for none, and the
    // tempo the groove file's name gives (0 = none). Every publication raises `publications`
    // after the pattern is stored; a replaced pattern must stay alive until
    // `acknowledgedPublication` has reached the count of the publication that replaced it.
    std::atomic<const GroovePattern*> publishedGroove { nullptr };
    std::atomic<std::uint64_t> publications { 0 };
    std::atomic<float> grooveTempo { 0.0f };
    // The "tempo" setting, written on the message thread.
    std::atomic<float> tempoSetting { 120.0f };

    // Written by the render: the pattern it plays, and the publication count it read before it
    // took that pattern (a pattern address alone cannot tell two publications apart: null, or a
    // new pattern at a freed one's address).
    std::atomic<const GroovePattern*> acknowledgedGroove { nullptr };
    std::atomic<std::uint64_t> acknowledgedPublication { 0 };
    std::atomic<float> tempoInUse { 0.0f };
    std::atomic<bool> hostTempoKnown { false };
    std::atomic<bool> usingGrooveTempo { false };
    // Set when the host transport starts or stops; the processor's tick switches "groovePlay"
    // off and clears it.
    std::atomic<bool> transportChanged { false };

    GroovePlayer player;

    // Audio thread: nothing plays, starts or ends, no pattern waits to be taken and the transport
    // has not changed: a block renders nothing of the groove.
    bool idle() const noexcept
    {
        return !player.playing && !player.starting && !player.flushNotes &&
               publishedGroove.load (std::memory_order_relaxed) == player.pattern &&
               publications.load (std::memory_order_relaxed) ==
                   acknowledgedPublication.load (std::memory_order_relaxed) &&
               !transportChanged.load (std::memory_order_relaxed);
    }

private:
    bool transportSeen = false;
    bool lastPlaying = false;
    std::array<sampler::MidiEvent, playerCapacity> playerEvents {};
};
} // namespace halvek::drums
