// Both reverbs as a listener hears them: the same sound through the same settings at another
// sample rate gives the same wet level. The oracle is a measurement of the same reverb in the same
// test: the level at 48 kHz.
#include "fx/reverb/AudioAssetLoading.h"
#include "fx/reverb/FdnReverb.h"
#include "fx/reverb/IrReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
};

template <typename Reverb> Stereo render (Reverb& reverb, Stereo s, int block)
{
    const int n = (int)s.left.size();
    for (int offset = 0; offset < n; offset += block)
    {
        float* channels[] = {s.left.data() + offset, s.right.data() + offset};
        reverb.process (channels, 2, std::min (block, n - offset));
    }
    return s;
}

// One continuous signal sampled at `rate`: 48 tones from 80 Hz to 12 kHz with fixed phases, each
// channel its own phases. The same sound at every rate, band-limited well inside each Nyquist.
Stereo tones (double rate, double seconds)
{
    const int n = (int)std::lround (seconds * rate);
    Stereo s{std::vector<float> ((std::size_t)n), std::vector<float> ((std::size_t)n)};
    std::mt19937 random (7);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * pi);
    for (auto* channel : {&s.left, &s.right})
        for (int k = 0; k < 48; ++k)
        {
            const double hz = 80.0 * std::pow (12000.0 / 80.0, k / 47.0);
            const double p = phase (random);
            for (int i = 0; i < n; ++i)
                (*channel)[(std::size_t)i] += (float)(0.08 * std::sin (2.0 * pi * hz * i / rate + p));
        }
    return s;
}

double levelDb (const Stereo& s, double rate, double fromSeconds, double toSeconds)
{
    const auto from = (std::size_t)std::lround (fromSeconds * rate), to = (std::size_t)std::lround (toSeconds * rate);
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += (double)s.left[i] * s.left[i] + (double)s.right[i] * s.right[i];
    return 10.0 * std::log10 (sum / (double)(2 * (to - from)));
}

// A user's response file at 48 kHz: 0.3 s of decaying noise, low-passed so that, as in a real
// room, nothing of it lies above the Nyquist of a lower rate; an offset makes its taps sum to
// well away from zero. Written as float WAV bytes and decoded at `rate` as the host does.
std::vector<std::vector<float>> responseFileAt (double rate)
{
    const int n = 14400;
    std::vector<float> h ((std::size_t)n);
    std::mt19937 random (11);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    double low1 = 0.0, low2 = 0.0;
    const double k = 1.0 - std::exp (-2.0 * pi * 5000.0 / 48000.0);
    for (int i = 0; i < n; ++i)
    {
        low1 += (u (random) - low1) * k;
        low2 += (low1 - low2) * k;
        h[(std::size_t)i] = (float)((low2 + 0.05) * std::pow (10.0, -3.0 * i / n));
    }
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 32, {}, 0));
        const float* channels[] = {h.data(), nullptr};
        writer->writeFromFloatArrays (channels, 1, n);
    }
    const auto decoded = loadAudioChannels (bytes, rate);
    return decoded != nullptr ? *decoded : std::vector<std::vector<float>>{};
}

enum class Kind
{
    shortReverb,
    longReverb,
    irReverb
};

Stereo wetThrough (Kind kind, double rate, Stereo input)
{
    if (kind == Kind::irReverb)
    {
        IrReverb reverb;
        reverb.prepare (rate, 512, 2);
        reverb.setResponse (responseFileAt (rate));
        return render (reverb, std::move (input), 512);
    }
    FdnReverb reverb;
    reverb.setParam (FdnReverb::mode, kind == Kind::longReverb ? 1.0f : 0.0f);
    reverb.prepare (rate, 512, 2);
    return render (reverb, std::move (input), 512);
}

const char* nameOf (Kind kind)
{
    return kind == Kind::shortReverb ? "short" : kind == Kind::longReverb ? "long" : "ir_reverb";
}

TEST (ReverbLevel, TheSameSoundGivesTheSameWetLevelAtEveryRate)
{
    for (const auto kind : {Kind::shortReverb, Kind::longReverb, Kind::irReverb})
    {
        const auto reference = levelDb (wetThrough (kind, 48000.0, tones (48000.0, 1.0)), 48000.0, 0.5, 1.0);
        for (const double rate : {44100.0, 88200.0, 96000.0})
        {
            const auto level = levelDb (wetThrough (kind, rate, tones (rate, 1.0)), rate, 0.5, 1.0);
            EXPECT_NEAR (level, reference, 0.5) << nameOf (kind) << " at " << rate << " Hz";
        }
    }
}

} // namespace
} // namespace halvek::fx
