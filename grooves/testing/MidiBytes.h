// A byte-level Standard MIDI File writer for tests, fixtures and fuzz seeds: it writes exactly the
// bytes asked for, damaged ones included (wrong lengths, cut tracks, long quantities).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace halvek::drums::testing
{
// A variable-length quantity, seven bits a byte, most significant group first. `minBytes` pads
// with leading 0x80 groups (a 5-byte quantity of a small value).
std::string quantity (std::uint32_t value, int minBytes = 1);

// The events of one track, appended in order.
class TrackBytes
{
public:
    TrackBytes& raw (std::initializer_list<int> bytes);
    TrackBytes& raw (const std::string& bytes);
    TrackBytes& delta (std::uint32_t ticks);
    // A channel event at `ticks` after the previous one; one data byte for 0xC0..0xDF statuses.
    TrackBytes& event (std::uint32_t ticks, int status, int data1, int data2 = 0);
    TrackBytes& noteOn (std::uint32_t ticks, int note, int velocity, int channel = 9);
    TrackBytes& noteOff (std::uint32_t ticks, int note, int channel = 9);
    TrackBytes& meta (std::uint32_t ticks, int type, const std::string& data);
    TrackBytes& timeSignature (std::uint32_t ticks, int numerator, int denominatorPower);
    TrackBytes& tempo (std::uint32_t ticks, std::uint32_t microsecondsPerQuarter);
    TrackBytes& trackName (std::uint32_t ticks, const std::string& name);
    TrackBytes& sysex (std::uint32_t ticks, const std::string& data);
    TrackBytes& endOfTrack (std::uint32_t ticks);

    std::string bytes;
};

struct MidiFileBytes
{
    int format = 1;
    int division = 480;                 // the raw 16-bit word: SMPTE has its top bit set
    std::uint32_t headerLength = 6;     // bytes after "MThd" and the length; extra ones are 0
    std::optional<int> announcedTracks; // the header's track count; else the real count
    std::vector<TrackBytes> tracks;
    std::vector<std::optional<std::uint32_t>> trackLengths; // per track, a length that lies

    std::string bytes() const;
};

// Named example files: every case the reader handles, damaged ones included. Used as fuzz seeds
// and by the midiinfo tool's check.
std::vector<std::pair<std::string, std::string>> exampleMidiFiles();
} // namespace halvek::drums::testing
