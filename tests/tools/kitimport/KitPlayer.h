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

// Where strokes start in the bus's audio, found in the audio alone: the energy of the signal's
// first difference (its upper band, where a stroke's attack lies) in one-millisecond windows, a
// quarter of a millisecond apart; a stroke starts where a window holds three times the loudest
// window before it, remembered fading by 20 dB every 100 ms, and more than -60 dB of the loudest
// window of all. A second start within 40 ms is the same stroke.
std::vector<std::int64_t> findOnsets (const BusAudio& bus, double rate);

// Energy (sum of squares of both sides) of frames [from, to).
double energy (const BusAudio& bus, std::int64_t from, std::int64_t to);
} // namespace halvek::test
