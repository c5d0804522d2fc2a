// A kit file played offline through a drum processor, as the render tool plays it: every kit bus
// on an output pair of its own, MIDI at frame positions, and each bus's audio kept; and the
// onsets of hits found in that audio.
#pragma once

#include "processor/drum/DrumProcessor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvek::test
{
struct KitEvent
{
    std::int64_t frame;
    std::uint8_t status, data1, data2;
};

KitEvent noteAt (std::int64_t frame, int note, int velocity = 100);
KitEvent controllerAt (std::int64_t frame, int number, int value);

struct BusAudio
{
    std::string id;
    std::vector<float> left, right;
};

class KitPlayer
{
public:
    // Prepares the processor at `rate`, loads the kit through it and routes each bus to its own
    // output pair. Throws std::runtime_error with the load's error.
    KitPlayer (drums::DrumProcessor& processor, const std::string& kitPath, double rate, int blockSize = 512);

    const sampler::KitDescription& kit() const;
    // The first note the kit's mapping of that name gives the trigger; -1 when none.
    int noteOf (const std::string& triggerId, const std::string& mapping = "Kiru Vazez") const;
    // Every note the kit's mapping of that name gives the trigger, in the mapping's order.
    std::vector<int> notesOf (const std::string& triggerId, const std::string& mapping = "Kiru Vazez") const;
    // The kit bus that the trigger's piece plays through.
    std::string busOf (const std::string& triggerId) const;

    // Renders `frames` frames in blocks; answers every bus's audio.
    std::vector<BusAudio> render (std::int64_t frames, const std::vector<KitEvent>& events = {});
    // Ends every sounding voice at once, between renders (the test's thread is the audio thread).
    void silence();

    drums::DrumProcessor& processor;
    const double rate;
    const int blockSize;
};

const BusAudio& busNamed (const std::vector<BusAudio>& buses, const std::string& id);

// The generic drum processor of the minimal product with `stereoOutputs` output pairs.
std::unique_ptr<drums::DrumProcessor> makeGenericProcessor (int stereoOutputs = 9);

struct Onset
{
    std::int64_t frame;
    double levelDb; // the window's energy against the loudest window of all
};

// Where strokes start in a bus's audio, found in the audio alone: the energy of its first
// difference (the upper part of the spectrum, where a stroke's attack lies) in one-millisecond
// windows, a quarter of a millisecond apart. A stroke starts where a window holds `rise` times the
// loudest window of the 8 ms before it (a stroke's attack rises that fast), a tenth of the loudest
// window so far remembered fading by 10 dB every 100 ms (what rings on from a louder stroke is not
// a new one), and more than -50 dB of the loudest window of all (far below that, what stirs in a
// tail is no stroke).
class StrokeFinder
{
public:
    StrokeFinder (const BusAudio& bus, double rate);

    // Every stroke from the start on; a second start within 40 ms is the same stroke.
    std::vector<Onset> strokes (double rise = 3.0) const;
    // The first start within `toleranceMs` of the frame, whatever came before.
    std::optional<std::int64_t> strokeNear (std::int64_t frame, double toleranceMs, double rise) const;

private:
    std::int64_t frames (double ms) const;
    bool startsAt (std::size_t window, double rise) const;

    double rate, loudest = 0.0;
    std::int64_t hop = 1;
    std::size_t windowHops = 1, recentHops = 1;
    std::vector<double> energies, memory;
};

// Every stroke of the bus, as StrokeFinder finds them with a rise of three times the mean.
std::vector<Onset> findOnsets (const BusAudio& bus, double rate);

// Energy (sum of squares of both sides) of frames [from, to).
double energy (const BusAudio& bus, std::int64_t from, std::int64_t to);
} // namespace halvek::test
