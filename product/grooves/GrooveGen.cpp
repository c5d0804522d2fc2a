// groovegen OUTDIR: composes the product's factory grooves as Standard MIDI Files (format 0, GM
// drum notes on channel 10) into OUTDIR/grooves/<Style>/. The build packs them into the program.
#include "core/platform/ProgramArguments.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Composes drum patterns from step strings and writes each one as a single-track MIDI file.
// compose() turns the strings into hits with absolute ticks through repeated() and fillOf(), then
// adds a closing downbeat to the fills. main() passes each groove to smf(), which orders the
// events, converts ticks to gaps and adds the headers, and saves the bytes in a folder named after
// the style. Times are in ticks of 480 per quarter note, so a sixteenth is 120.
constexpr int ppq = 480;
constexpr int sixteenth = ppq / 4;

// The product's drum map (General MIDI drum notes).
enum Note : std::uint8_t
{
    kick = 36,
    sideStick = 37,
    snare = 38,
    closedHat = 42,
    floorTom = 43,
    pedalHat = 44,
    lowTom = 45,
    openHat = 46,
    midTom = 47,
    highTom = 48,
    crash = 49,
    ride = 51,
    rideBell = 53,
};

struct Hit
{
    int tick;
    std::uint8_t note, velocity;
};

// One bar of a pattern on a grid: each string has one character per step, '.' for none, digits
// 1-9 for a velocity from soft to hard, 'X' for an accent.
struct Lane
{
    Note note;
    const char* steps;
};

std::uint8_t velocityOf (char c)
{
    // Digits rise by 11: '1' gives 28, '5' gives 72 and '9' gives 116, all below the accent. Only
    // 'X' and '1' to '9' are valid here; addBar() filters out the dots.
    if (c == 'X')
        return 124;
    return (std::uint8_t)(28 + (c - '1') * 11);
}

// String length is not checked against the bar. A bar of 1920 ticks takes 8 steps of 240, 12 of
// 160 or 16 of 120; a longer string would run into the next bar.
void addBar (std::vector<Hit>& hits, int barStart, int stepTicks, std::initializer_list<Lane> lanes)
{
    for (const auto& lane : lanes)
        for (int i = 0; lane.steps[i] != 0; ++i)
            if (lane.steps[i] != '.')
                hits.push_back ({barStart + i * stepTicks, lane.note, velocityOf (lane.steps[i])});
}

void writeVariable (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Seven-bit groups are collected lowest first and emitted in reverse, with the high bit set on
    // all but the last byte: 240 becomes 0x81 0x70. Five groups hold 35 bits, enough for any
    // 32-bit value.
    std::uint8_t bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7f;
    while ((value >>= 7) != 0)
        bytes[n++] = (std::uint8_t)((value & 0x7f) | 0x80);
    while (n > 0)
        out.push_back (bytes[--n]);
}

void write32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // MIDI files store numbers with the high byte first, so 300 is written as 00 00 01 2c.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t)(v >> shift));
}

std::vector<std::uint8_t> smf (const std::string& name, int bpm, std::vector<Hit> hits, int lengthTicks)
{
    struct Event
    {
        int tick;
        int order; // note-offs before note-ons at the same tick
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Event> events;
    // Tempo is stored as microseconds per quarter note: 120 bpm gives 500000, or 07 a1 20. A bpm
    // of zero would divide by zero.
    const std::uint32_t microsPerQuarter = 60000000u / (std::uint32_t)bpm;
    // The name's length is written as one byte, which holds only for names shorter than 128 bytes.
    events.push_back ({0, 0, {0xff, 0x03, (std::uint8_t)name.size()}});
    events.back().bytes.insert (events.back().bytes.end(), name.begin(), name.end());
    events.push_back ({0, 0, {0xff, 0x51, 0x03, (std::uint8_t)(microsPerQuarter >> 16),
                              (std::uint8_t)(microsPerQuarter >> 8), (std::uint8_t)microsPerQuarter}});
    // The second value is a power of two, so 4 and 2 mean 4/4, in line with bar being four
    // quarters.
    events.push_back ({0, 0, {0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}});
    for (const auto& h : hits)
    {
        events.push_back ({h.tick, 2, {0x99, h.note, h.velocity}});
        // The note-off follows after 60 ticks, half the shortest step in use, so a drum is
        // released before its next hit on the grid.
        events.push_back ({h.tick + sixteenth / 2, 1, {0x89, h.note, 0x40}});
    }
    // The stable sort keeps name, tempo and time signature in the order added, and their order 0
    // puts them ahead of any note at tick 0.
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b)
                      { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

    std::vector<std::uint8_t> track;
    int now = 0;
    for (const auto& e : events)
    {
        // The file stores the gap since the previous event: ticks 0, 60 and 240 become 0, 60 and
        // 180.
        writeVariable (track, (std::uint32_t)(e.tick - now));
        now = e.tick;
        track.insert (track.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end marker sits at the groove's full length, so closing silence counts. If the last
    // note-off of a four-bar groove is at 7500, the gap to 7680 is 180. The floor of 0 covers an
    // event past the end.
    writeVariable (track, (std::uint32_t)std::max (0, lengthTicks - now));
    track.insert (track.end(), {0xff, 0x2f, 0x00});

    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, ppq >> 8, ppq & 0xff};
    file.insert (file.end(), {'M', 'T', 'r', 'k'});
    // The size can be written only once the track is complete, end marker included.
    write32 (file, (std::uint32_t)track.size());
    file.insert (file.end(), track.begin(), track.end());
    return file;
}

struct Groove
{
    std::string style;
    std::string title;
    int bpm;
    std::vector<Hit> hits;
    int bars;
};

constexpr int bar = ppq * 4;

// A groove of `bars` bars of the given bar, every fourth bar ending in the style's turnaround.
Groove repeated (std::string style, std::string title, int bpm, int bars, int stepTicks,
                 std::initializer_list<Lane> main, std::initializer_list<Lane> turnaround)
{
    Groove g{std::move (style), std::move (title), bpm, {}, bars};
    // Bars count from 0, so in a four-bar groove bars 0 to 2 use the main pattern and bar 3 the
    // turnaround.
    for (int b = 0; b < bars; ++b)
        addBar (g.hits, b * bar, stepTicks, (b % 4 == 3) ? turnaround : main);
    return g;
}

// One bar of fill.
Groove fillOf (std::string style, int bpm, int stepTicks, std::initializer_list<Lane> lanes)
{
    Groove g{std::move (style), "Fill", bpm, {}, 1};
    addBar (g.hits, 0, stepTicks, lanes);
    return g;
}

std::vector<Groove> compose()
{
    std::vector<Groove> grooves;
    // The step lengths come to 120, 240 and 160 ticks.
    const int s16 = sixteenth, s8 = ppq / 2, t8 = ppq / 3; // 16ths, 8ths, 8th triplets

    // Each groove is a pattern of its own: grooves that play the same notes are one groove to the
    // browser, which lists it once.
    grooves.push_back (repeated ("Rock", "Groove", 96, 4, s8,
                                 {{closedHat, "X5X5X5X5"}, {kick, "X...X.6."}, {snare, "..X...X."}},
                                 {{closedHat, "X5X5X5.."}, {openHat, "......7."}, {kick, "X...X.6."},
                                  {snare, "..X...X7"}}));
    grooves.push_back (repeated ("Rock", "Groove", 120, 4, s8,
                                 {{closedHat, "X4X6X4X6"}, {kick, "X..6X.X."}, {snare, "..X...X."}},
                                 {{closedHat, "X4X6X4.."}, {openHat, "......8."}, {kick, "X..6X.X."},
                                  {snare, "..X...XX"}}));
    grooves.push_back (fillOf ("Rock", 120, s16,
                                 {{closedHat, "X.5.X.5........."}, {kick, "X.......X......."},
                                  {snare, "....X...779X...."}, {highTom, "............X8.."},
                                  {midTom, "..............X."}, {floorTom, "...............X"}}));

    // The '2' snares play at velocity 39 between accents of 124, so they sound as quiet ghost
    // notes.
    grooves.push_back (repeated ("Funk", "Groove", 100, 4, s16,
                                 {{closedHat, "X4647464X4647464"}, {kick, "X..7..X...X..6.."},
                                  {snare, "....X..2.2..X..3"}},
                                 {{closedHat, "X4647464X46474.."}, {openHat, "..............7."},
                                  {kick, "X..7..X...X....."}, {snare, "....X..2.2..X.X7"}}));
    grooves.push_back (fillOf ("Funk", 100, s16,
                                 {{kick, "X.....X........."}, {snare, "....X..2X7X7X..."},
                                  {highTom, "............X7.."}, {lowTom, "..............X7"},
                                  {closedHat, "X4X4............"}}));

    // The ride plays the first and third step of each triplet and skips the middle one, which
    // makes the shuffle.
    grooves.push_back (repeated ("Shuffle", "Groove", 88, 4, t8,
                                 {{ride, "X.6X.6X.6X.6"}, {pedalHat, "...5.....5.."}, {kick, "X.....X....."},
                                  {snare, "...X..2..X.."}},
                                 {{ride, "X.6X.6X.6X.6"}, {pedalHat, "...5.....5.."}, {kick, "X.....X...6."},
                                  {snare, "...X..2..X.7"}}));
    grooves.push_back (fillOf ("Shuffle", 88, t8,
                                 {{ride, "X..........."}, {kick, "X.....X....."}, {snare, "...X.7X.7..."},
                                  {highTom, ".........X7."}, {floorTom, "...........X"}}));

    // The main pattern has one snare per bar, on beat three, which gives the half-time feel at 140
    // bpm.
    grooves.push_back (repeated ("Half Time", "Groove", 140, 4, s8,
                                 {{ride, "X6X6X6X6"}, {rideBell, "X...X..."}, {kick, "X......6"},
                                  {snare, "....X..."}},
                                 {{ride, "X6X6X6.."}, {crash, "......X."}, {kick, "X.....X."},
                                  {snare, "....X..7"}}));
    grooves.push_back (fillOf ("Half Time", 140, s16,
                                 {{kick, "X..............."}, {snare, "........X.7.X.7."},
                                  {highTom, "....X7.........."}, {floorTom, "..............X7"}}));

    // The side stick marks beats two and four; in the turnaround the snare takes over beat four.
    grooves.push_back (repeated ("Ballad", "Groove", 72, 4, s8,
                                 {{closedHat, "X5X5X5X5"}, {kick, "X.....6."}, {sideStick, "..X...X."}},
                                 {{closedHat, "X5X5X5X."}, {kick, "X.....6."}, {sideStick, "..X....."},
                                  {snare, "......X7"}}));
    grooves.push_back (repeated ("Ballad", "Groove", 84, 4, s8,
                                 {{ride, "X4X5X4X5"}, {kick, "X.....X."}, {sideStick, "..X....."}, {snare, "......X."}},
                                 {{ride, "X4X5X4X5"}, {kick, "X.....X."}, {sideStick, "..X....."},
                                  {snare, "....X7X7"}}));
    grooves.push_back (fillOf ("Ballad", 72, s16,
                                 {{kick, "X..............."}, {closedHat, "X.5.X.5........."},
                                  {snare, "........X..7...."}, {midTom, "...........X7..."},
                                  {floorTom, "..............X7"}}));

    // Every groove ends with the downbeat that starts the next: a crash and a kick.
    for (auto& g : grooves)
        if (g.title == "Fill")
        {
            // Only fills get this extra bar. The hits go in before bars grows: a one-bar fill puts
            // them at tick 1920, and the file then lasts two bars.
            g.hits.push_back ({g.bars * bar, crash, 120});
            g.hits.push_back ({g.bars * bar, kick, 116});
            g.bars += 1;
        }
    return grooves;
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: groovegen OUTDIR";
    // A result of zero or more ends the program with that exit status; a negative one lets it go
    // on.
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::fprintf (stderr, "%s\n", usage);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = fs::path (argv[1]) / "grooves";
    for (const auto& g : compose())
    {
        // The name is both track title and file name, such as "Rock 96 Groove". Two grooves with
        // the same style, tempo and title would write to the same file.
        const auto name = g.style + " " + std::to_string (g.bpm) + " " + g.title;
        const auto folder = root / g.style;
        fs::create_directories (folder);
        const auto bytes = smf (name, g.bpm, g.hits, g.bars * bar);
        // Binary mode prevents newline translation, which on Windows would alter any 0x0a byte in
        // the data.
        std::ofstream out (folder / (name + ".mid"), std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize)bytes.size());
        // A failed open leaves the stream in a failed state too, so this test also catches that.
        // Files written before the failure stay in place.
        if (!out)
        {
            std::fprintf (stderr, "groovegen: %s: cannot write\n", (folder / (name + ".mid")).c_str());
            return 1;
        }
    }
    return 0;
}
