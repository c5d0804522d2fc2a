// Writes Hydrogen drum kit folders for the converter's tests: a drumkit.xml of the instruments
// given, and sample files in WAV (any width, float), AIFF and FLAC made from integer signals, so a
// test knows every stored value.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::test
{
struct FixtureLayer
{
    std::string file;
    double min = 0.0, max = 1.0, gain = 1.0, pitch = 0.0;
};

struct FixtureInstrument
{
    std::string name;
    std::vector<FixtureLayer> layers = {};
    double volume = 1.0, panLeft = 1.0, panRight = 1.0;
    int muteGroup = -1;
    std::string sample = {}; // the old form: one <filename> on the instrument itself
};

// One channel of integer samples at a width: its values lie in -2^(bits-1) .. 2^(bits-1) - 1.
using IntegerChannel = std::vector<std::int32_t>;

class HydrogenFixture
{
public:
    explicit HydrogenFixture (juce::File kitFolder);

    // drumkit.xml with the instruments; `extraXml` goes inside <drumkit_info> before the list.
    void writeKit (const std::vector<FixtureInstrument>& instruments, const std::string& name = "Fixture Kit",
                   const std::string& extraXml = {});
    void writeText (const std::string& file, const std::string& text) const;

    // WAV with integer samples (8 bits unsigned as WAV stores them, else signed).
    void writeWav (const std::string& file, const std::vector<IntegerChannel>& channels, int bits,
                   double rate = 48000) const;
    // WAV with 32-bit floating-point samples.
    void writeFloatWav (const std::string& file, const std::vector<std::vector<float>>& channels,
                        double rate = 48000) const;
    void writeAiff (const std::string& file, const std::vector<IntegerChannel>& channels, int bits,
                    double rate = 48000) const;
    void writeFlac (const std::string& file, const std::vector<IntegerChannel>& channels, int bits,
                    double rate = 48000) const;

    juce::File folder;
};

// A struck sound at a width: `silence` frames of nothing, then a decaying tone whose first frame is
// its loudest (at `peak` of full scale), `frames` frames in all.
IntegerChannel hitSignal (int frames, int bits, double peak = 0.8, int silence = 0, double hz = 220.0,
                          double rate = 48000);
// The same as floats.
std::vector<float> floatHit (int frames, double peak, double hz = 220.0, double rate = 48000);
} // namespace halvek::test
