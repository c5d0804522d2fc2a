// Writing the Standard MIDI Files the fixture tools generate: one track of drum notes on channel 10.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace halvek::tools
{
// Writes `track` as a one-track file, replacing what was there. Throws "path: cannot be written".
inline void writeMidi (const std::filesystem::path& path, const juce::MidiMessageSequence& track, int ticksPerQuarter)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);
    juce::FileOutputStream stream (juce::File (path.string()));
    if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk() || ! file.writeTo (stream))
        throw std::runtime_error (path.string() + ": cannot be written");
}

// A note on channel 10 at `tick`, `length` ticks long; the velocity is kept within 1..127.
inline void addNote (juce::MidiMessageSequence& track, int note, double tick, int velocity, double length)
{
    track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) std::clamp (velocity, 1, 127)), tick);
    track.addEvent (juce::MidiMessage::noteOff (10, note), tick + length);
}
} // namespace halvek::tools
