// Parsing a Standard MIDI File in one pass: the header, then each track's events until its end
// or the first byte that does not fit, merged by a stable sort on the tick.
#include "grooves/midi/ReadMidiFile.h"

#include "kit/container/KitText.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// A delta or length longer than this many bytes is damage: the track ends there.

std::uint32_t bigEndian (std::string_view bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | (std::uint8_t)bytes[at + (std::size_t)i];
    return value;
}

// One track's bytes with a read position; every read checks the bytes left.
struct TrackCursor
{
    std::string_view data;
    std::size_t pos = 0;

    bool atEnd() const { return pos >= data.size(); }
    std::size_t left() const { return data.size() - pos; }
    std::uint8_t peek() const { return (std::uint8_t)data[pos]; }
    std::uint8_t next() { return (std::uint8_t)data[pos++]; }

    // A variable-length quantity of any length; false when the track ends inside it. Groups past
    // the 32 bits wrap away, as in every reader that keeps the quantity in 32 bits.
    bool readQuantity (std::uint32_t& value)
    {
        value = 0;
        while (!atEnd())
        {
            const auto byte = next();
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }

    // Skips up to `count` bytes; a length cut off by the track end counts as read so far.
    void skip (std::uint32_t count) { pos += std::min<std::size_t> (count, left()); }
};

struct TrackState
{
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
};

void readTrack (std::string_view data, MidiFileData& result, bool& signatureSeen)
{
    TrackCursor cursor{data};
    TrackState state;
    while (!cursor.atEnd())
    {
        std::uint32_t delta = 0;
        if (!cursor.readQuantity (delta))
            return;
        state.tick += delta;
        if (cursor.atEnd())
            return;

        const auto first = cursor.peek();
        if (first == 0xF0 || first == 0xF7)
        {
            cursor.next();
            std::uint32_t length = 0;
            if (!cursor.readQuantity (length))
                return;
            cursor.skip (length);
            continue;
        }
        if (first == 0xFF)
        {
            cursor.next();
            if (cursor.atEnd())
                return;
            const auto type = cursor.next();
            std::uint32_t length = 0;
            if (!cursor.readQuantity (length))
                return;
            if (type == 0x2F)
                result.endTick = std::max (result.endTick, state.tick);
            // The tempo a groove starts at is its own; one no groove player can take is ignored.
            if (type == 0x51 && state.tick == 0 && result.tempoBpm == 0.0 && length >= 3 && cursor.left() >= 3)
                if (const auto micros = bigEndian (data, cursor.pos, 3); micros > 0)
                    if (const double bpm = 60.0e6 / (double)micros; bpm >= 30.0 && bpm <= 300.0)
                        result.tempoBpm = bpm;
            if (type == 0x58 && !signatureSeen && length >= 2 && cursor.left() >= 2)
            {
                signatureSeen = true;
                const auto numerator = (std::uint8_t)data[cursor.pos];
                const auto power = std::min<int> ((std::uint8_t)data[cursor.pos + 1], 6);
                result.numerator = std::max<int> (numerator, 1);
                result.denominator = 1 << power;
            }
            cursor.skip (length);
            continue;
        }

        if ((first & 0x80) != 0)
        {
            state.runningStatus = first;
            cursor.next();
        }
        const auto status = state.runningStatus;
        const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (cursor.left() < (std::size_t)dataBytes)
            return;
        MidiFileEvent event{state.tick, status, cursor.next(), 0};
        if (dataBytes == 2)
            event.data2 = cursor.next();
        result.events.push_back (event);
    }
}
} // namespace

std::optional<MidiFileData> parseMidiFile (std::string_view bytes, std::string* error)
{
    const auto fail = [error] (const char* problem) -> std::optional<MidiFileData>
    {
        if (error != nullptr)
            *error = problem;
        return std::nullopt;
    };

    if (bytes.size() < 14 || bytes.substr (0, 4) != "MThd")
        return fail ("not a standard MIDI file");
    const auto division = bigEndian (bytes, 12, 2);
    if ((division & 0x8000) != 0 || division == 0)
        return fail ("SMPTE time is not supported");

    MidiFileData result;
    result.ticksPerQuarter = (std::int32_t)division;
    const auto trackCount = bigEndian (bytes, 10, 2);
    // The format word (offset 8) is not looked at: format 2 files merge like format 1.
    std::uint64_t position = 8ull + bigEndian (bytes, 4, 4);
    bool signatureSeen = false;
    for (std::uint32_t track = 0; track < trackCount; ++track)
    {
        if (position > bytes.size() || bytes.size() - position < 8)
            break;
        if (bytes.substr ((std::size_t)position, 4) != "MTrk")
            return fail ("bad track header");
        const std::uint64_t start = position + 8;
        const std::uint64_t end =
            std::min<std::uint64_t> (start + bigEndian (bytes, (std::size_t)position + 4, 4), bytes.size());
        readTrack (bytes.substr ((std::size_t)start, (std::size_t) (end - start)), result, signatureSeen);
        position = end;
    }

    std::stable_sort (result.events.begin(), result.events.end(),
                      [] (const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
    return result;
}

std::optional<MidiFileData> readMidiFile (const std::string& path, std::string* error)
{
    std::string problem;
    auto bytes = sampler::readKitText (path, &problem);
    auto result = bytes.has_value() ? parseMidiFile (*bytes, &problem) : std::nullopt;
    if (!result.has_value() && error != nullptr)
        *error = path + ": " + problem;
    return result;
}
} // namespace halvek::drums
