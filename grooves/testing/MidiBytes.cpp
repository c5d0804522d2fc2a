// The byte-level MIDI writer and its named example files.
#include "grooves/testing/MidiBytes.h"

namespace halvek::drums::testing
{
namespace
{
// Writes the lowest `count` bytes, highest first, and drops the bits above them: 500000 in 3 bytes
// becomes 07 A1 20.
void putBigEndian (std::string& out, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back ((char)((value >> (8 * i)) & 0xFF));
}
} // namespace

// Splits off seven bits at a time from the low end, inserting each group in front. 480 is 3 * 128
// + 96, so the groups 03 60 become 83 60. The do loop makes zero yield one byte.
std::string quantity (std::uint32_t value, int minBytes)
{
    std::string groups;
    do
    {
        groups.insert (groups.begin(), (char)(value & 0x7F));
        value >>= 7;
    } while (value != 0);
    while ((int)groups.size() < minBytes)
        groups.insert (groups.begin(), (char)0);
    // Every byte but the last carries the top bit, which tells a reader that more follow; padding
    // groups get it too.
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        groups[i] = (char)(groups[i] | 0x80);
    return groups;
}

TrackBytes& TrackBytes::raw (std::initializer_list<int> values)
{
    for (int v : values)
        bytes.push_back ((char)v);
    return *this;
}

TrackBytes& TrackBytes::raw (const std::string& more)
{
    bytes += more;
    return *this;
}

TrackBytes& TrackBytes::delta (std::uint32_t ticks)
{
    return raw (quantity (ticks));
}

TrackBytes& TrackBytes::event (std::uint32_t ticks, int status, int data1, int data2)
{
    delta (ticks).raw ({status, data1});
    // The mask keeps the top three status bits, which 0xC0 (program change) and 0xD0 (channel
    // pressure) share; for these data2 is ignored.
    if ((status & 0xE0) != 0xC0)
        raw ({data2});
    return *this;
}

// The channel counts from 0 and fills the low four status bits, so the default 9 gives status
// 0x99.
TrackBytes& TrackBytes::noteOn (std::uint32_t ticks, int note, int velocity, int channel)
{
    return event (ticks, 0x90 | channel, note, velocity);
}

TrackBytes& TrackBytes::noteOff (std::uint32_t ticks, int note, int channel)
{
    return event (ticks, 0x80 | channel, note, 0);
}

TrackBytes& TrackBytes::meta (std::uint32_t ticks, int type, const std::string& data)
{
    return delta (ticks).raw ({0xFF, type}).raw (quantity ((std::uint32_t)data.size())).raw (data);
}

// The denominator is a power of two: 6 and 3 mean 6/8. The last two bytes are the usual 24 MIDI
// clocks per click and 8 thirty-second notes per quarter.
TrackBytes& TrackBytes::timeSignature (std::uint32_t ticks, int numerator, int denominatorPower)
{
    return meta (ticks, 0x58, std::string{(char)numerator, (char)denominatorPower, 24, 8});
}

TrackBytes& TrackBytes::tempo (std::uint32_t ticks, std::uint32_t microsecondsPerQuarter)
{
    std::string data;
    putBigEndian (data, microsecondsPerQuarter, 3);
    return meta (ticks, 0x51, data);
}

TrackBytes& TrackBytes::trackName (std::uint32_t ticks, const std::string& name)
{
    return meta (ticks, 0x03, name);
}

// The length covers the data after 0xF0, so a closing 0xF7 must be part of `data`.
TrackBytes& TrackBytes::sysex (std::uint32_t ticks, const std::string& data)
{
    return delta (ticks).raw ({0xF0}).raw (quantity ((std::uint32_t)data.size())).raw (data);
}

TrackBytes& TrackBytes::endOfTrack (std::uint32_t ticks)
{
    return meta (ticks, 0x2F, {});
}

// Lengths and the track count are written as given, even when they disagree with the data that
// follows.
std::string MidiFileBytes::bytes() const
{
    std::string out = "MThd";
    putBigEndian (out, headerLength, 4);
    std::string header;
    putBigEndian (header, (std::uint32_t)format, 2);
    putBigEndian (header, (std::uint32_t)announcedTracks.value_or ((int)tracks.size()), 2);
    putBigEndian (header, (std::uint32_t)division, 2);
    // At least the six standard bytes are written, even for a smaller headerLength; a length of 10
    // adds four zero bytes.
    header.resize (std::max<std::size_t> (headerLength, 6), '\0');
    out += header.substr (0, std::max<std::size_t> (headerLength, 6));
    for (std::size_t t = 0; t < tracks.size(); ++t)
    {
        const auto& data = tracks[t].bytes;
        const auto length = t < trackLengths.size() && trackLengths[t].has_value()
                                ? *trackLengths[t]
                                : (std::uint32_t)data.size();
        out += "MTrk";
        putBigEndian (out, length, 4);
        out += data;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> exampleMidiFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    const auto add = [&files] (std::string name, std::string bytes)
    { files.emplace_back (std::move (name), std::move (bytes)); };

    TrackBytes beat;
    beat.timeSignature (0, 4, 2).tempo (0, 500000).trackName (0, "Beat");
    // Note 42 ends 240 ticks into a step and the next step begins 240 later, so steps start at 0,
    // 480, 960 and 1440.
    for (int step = 0; step < 4; ++step)
        beat.noteOn (step == 0 ? 0 : 240, step % 2 == 0 ? 36 : 38, 100)
            .noteOn (0, 42, 80)
            .noteOff (240, 36)
            .noteOff (0, 42);
    beat.endOfTrack (0);
    add ("beat.mid", MidiFileBytes{0, 480, 6, {}, {beat}, {}}.bytes());

    TrackBytes first, second;
    first.noteOn (0, 36, 100).endOfTrack (1920);
    second.noteOff (0, 36).noteOn (960, 38, 90).endOfTrack (3840);
    add ("two tracks.mid", MidiFileBytes{1, 480, 6, {}, {first, second}, {}}.bytes());
    add ("format 2.mid", MidiFileBytes{2, 96, 6, {}, {first, second}, {}}.bytes());
    add ("long header.mid", MidiFileBytes{1, 480, 10, {}, {first}, {}}.bytes());
    add ("three announced.mid", MidiFileBytes{1, 480, 6, 3, {first, second}, {}}.bytes());

    TrackBytes running;
    // Running status: the second note (00 26 64) omits its 0x90, and the final 00 07 is a program
    // change that reuses 0xC0. There is no end-of-track event.
    running.raw ({0x00, 0x90, 0x24, 0x64, 0x00, 0x26, 0x64, 0x00, 0xC0, 0x05, 0x00, 0x07});
    add ("running status.mid", MidiFileBytes{0, 480, 6, {}, {running}, {}}.bytes());

    TrackBytes signatures;
    signatures.timeSignature (0, 6, 3).noteOn (0, 36, 100).timeSignature (480, 3, 2).endOfTrack (0);
    add ("six eight.mid", MidiFileBytes{0, 480, 6, {}, {signatures}, {}}.bytes());

    TrackBytes cut;
    // The last event has a delta, a status and a note but no velocity. The file after this one
    // reuses the track with an announced length of 100000.
    cut.noteOn (0, 36, 100).noteOn (120, 38, 100).raw ({0x10, 0x99, 0x2A});
    add ("truncated track.mid", MidiFileBytes{0, 480, 6, {}, {cut}, {}}.bytes());
    add ("length past end.mid", MidiFileBytes{0, 480, 6, {}, {cut}, {100000u}}.bytes());

    TrackBytes longQuantity;
    // The value 5 is padded to 80 80 80 80 05, one byte longer than the four the MIDI file
    // standard allows.
    longQuantity.noteOn (0, 36, 100).raw (quantity (5, 5)).raw ({0x99, 0x26, 0x64});
    add ("five byte quantity.mid", MidiFileBytes{0, 480, 6, {}, {longQuantity}, {}}.bytes());

    TrackBytes withSysex;
    withSysex.sysex (0, std::string ("\x7E\x7F\x09\x01\xF7", 5)).noteOn (10, 36, 100).endOfTrack (10);
    add ("sysex.mid", MidiFileBytes{0, 480, 6, {}, {withSysex}, {}}.bytes());

    // The high byte 0xE7 is -25, for 25 frames a second, and 0x28 is 40 ticks a frame: 1000 ticks
    // a second.
    add ("smpte.mid", MidiFileBytes{0, 0xE728, 6, {}, {beat}, {}}.bytes());
    add ("division zero.mid", MidiFileBytes{0, 0, 6, {}, {beat}, {}}.bytes());
    add ("no tracks.mid", MidiFileBytes{0, 480, 6, {}, {}, {}}.bytes());
    auto badSecond = MidiFileBytes{1, 480, 6, {}, {first, second}, {}}.bytes();
    // 14 header bytes, 8 bytes of chunk head and the first track's data lead to the second "MTrk",
    // which becomes "XTrk".
    badSecond[14 + 8 + first.bytes.size()] = 'X';
    add ("bad second track.mid", badSecond);
    // The explicit size keeps the zero bytes in the string; only five of the six announced header
    // bytes are present.
    add ("short header.mid", std::string ("MThd\0\0\0\x06\0\0\0\0\x01", 13));
    return files;
}
} // namespace halvek::drums::testing
