// Both reverbs as a listener hears them: the same sound through the same settings at another
// sample rate gives the same wet level; sweeping the size and switching the character on
// continuous noise neither drops out nor steps; and a constant input leaves no offset on the wet
// output. Every oracle is a measurement of the same reverb in the same test: the level at 48 kHz,
// or the reverb held still at the settings the sweep passes through.
#include "fx/reverb/AssetStore.h"
#include "fx/reverb/AudioAssetLoading.h"
#include "fx/reverb/FdnReverb.h"
#include "fx/reverb/IrReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;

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

// A user's response file at 48 kHz: 0.3 s of decaying noise, an offset making its taps sum to
// well away from zero. Low-passed, as in most real rooms, so that nothing of it lies above the
// Nyquist of a lower rate; or not, so that its top lies above 22.05 kHz, as a synthetic or a close
// response may. Written as float WAV bytes and decoded at `rate` by the asset store, as the
// processor's inserts take it.
std::shared_ptr<const AudioAsset> responseFileAt (double rate, bool lowPassed)
{
    const int n = 14400;
    std::vector<float> h ((std::size_t)n);
    std::mt19937 random (11);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    double low1 = 0.0, low2 = 0.0;
    const double k = lowPassed ? 1.0 - std::exp (-2.0 * pi * 5000.0 / 48000.0) : 1.0;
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
    drums::AssetStore store;
    return store.asset (store.add ("room", "room.wav", bytes), rate);
}

enum class Kind
{
    shortReverb,
    longReverb,
    irRoom,
    irBroadband
};

Stereo wetThrough (Kind kind, double rate, Stereo input)
{
    if (kind == Kind::irRoom || kind == Kind::irBroadband)
    {
        IrReverb reverb;
        reverb.prepare (rate, 512, 2);
        const auto response = responseFileAt (rate, kind == Kind::irRoom);
        EXPECT_NE (response, nullptr);
        if (response != nullptr)
            reverb.setAsset (*response);
        return render (reverb, std::move (input), 512);
    }
    FdnReverb reverb;
    reverb.setParam (FdnReverb::mode, kind == Kind::longReverb ? 1.0f : 0.0f);
    reverb.prepare (rate, 512, 2);
    return render (reverb, std::move (input), 512);
}

const char* nameOf (Kind kind)
{
    return kind == Kind::shortReverb  ? "short"
           : kind == Kind::longReverb ? "long"
           : kind == Kind::irRoom     ? "ir_reverb, a room's response"
                                      : "ir_reverb, a response up to 24 kHz";
}

TEST (ReverbLevel, TheSameSoundGivesTheSameWetLevelAtEveryRate)
{
    const Kind kinds[] = {Kind::shortReverb, Kind::longReverb, Kind::irRoom, Kind::irBroadband};
    const double rates[] = {48000.0, 44100.0, 88200.0,
                            96000.0}; // each kind's level at the first is its reference
    double level[std::size (kinds)][std::size (rates)];
    for (std::size_t r = 0; r < std::size (rates); ++r)
    {
        const auto sound = tones (rates[r], 1.0); // the same input for every kind
        for (std::size_t k = 0; k < std::size (kinds); ++k)
            level[k][r] = levelDb (wetThrough (kinds[k], rates[r], sound), rates[r], 0.5, 1.0);
    }
    for (std::size_t k = 0; k < std::size (kinds); ++k)
        for (std::size_t r = 1; r < std::size (rates); ++r)
            EXPECT_NEAR (level[k][r], level[k][0], 0.1) << nameOf (kinds[k]) << " at " << rates[r] << " Hz";
}

// A run of the short and long characters over continuous noise, with parameter changes between
// blocks of 256 frames at 48 kHz.
struct NoiseRun
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    Stereo input;
    explicit NoiseRun (double seconds)
    {
        const int n = (int)(seconds * rate);
        // Noise low-passed at 1 kHz (two one-pole stages), so that a sample step stands out
        // against the signal's own small steps.
        std::mt19937 random (5);
        std::normal_distribution<double> g (0.0, 1.0);
        const double k = 1.0 - std::exp (-2.0 * pi * 1000.0 / rate);
        input.left.resize ((std::size_t)n);
        input.right.resize ((std::size_t)n);
        for (auto* channel : {&input.left, &input.right})
        {
            double a = 0.0, b = 0.0;
            for (auto& v : *channel)
            {
                a += (g (random) - a) * k;
                b += (a - b) * k;
                v = (float)b;
            }
        }
    }

    // `settings` (time in seconds) → (mode, size) for the block starting then.
    Stereo play (const std::function<std::pair<float, float> (double)>& settings) const
    {
        FdnReverb reverb;
        const auto first = settings (0.0);
        reverb.setParam (FdnReverb::mode, first.first);
        reverb.setParam (FdnReverb::size, first.second);
        reverb.prepare (rate, block, 2);
        auto s = input;
        const int n = (int)s.left.size();
        for (int offset = 0; offset < n; offset += block)
        {
            const auto [mode, size] = settings (offset / rate);
            reverb.setParam (FdnReverb::mode, mode);
            reverb.setParam (FdnReverb::size, size);
            float* channels[] = {s.left.data() + offset, s.right.data() + offset};
            reverb.process (channels, 2, std::min (block, n - offset));
        }
        return s;
    }
};

double blockDb (const Stereo& s, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += (double)s.left[i] * s.left[i] + (double)s.right[i] * s.right[i];
    return 10.0 * std::log10 (sum / (double)(2 * count) + 1e-30);
}

double largestStep (const Stereo& s, std::size_t from)
{
    double step = 0.0;
    for (std::size_t i = from + 1; i < s.left.size(); ++i)
        step = std::max ({step, (double)std::fabs (s.left[i] - s.left[i - 1]),
                          (double)std::fabs (s.right[i] - s.right[i - 1])});
    return step;
}

TEST (ReverbLevel, SweepingTheSizeAndSwitchingTheCharacterNeitherDropsOutNorSteps)
{
    // Short at size 0; a slow sweep to 1; a 50 ms sweep back; Long; Short again.
    auto timeline = [] (double t) -> std::pair<float, float>
    {
        if (t < 0.5)
            return {0.0f, 0.0f};
        if (t < 1.0)
            return {0.0f, (float)((t - 0.5) / 0.5)};
        if (t < 1.2)
            return {0.0f, 1.0f};
        if (t < 1.25)
            return {0.0f, (float)(1.0 - (t - 1.2) / 0.05)};
        if (t < 1.6)
            return {0.0f, 0.0f};
        if (t < 2.2)
            return {1.0f, 0.0f};
        return {0.0f, 0.0f};
    };
    const NoiseRun run (2.8);
    const auto swept = run.play (timeline);

    // The oracles: the reverb held still at every level the sweep passes and in the Long
    // character, over the same noise.
    std::vector<Stereo> shortHeld, longHeld;
    for (int k = 0; k <= 8; ++k)
        shortHeld.push_back (run.play ([k] (double) { return std::make_pair (0.0f, (float)k / 8.0f); }));
    longHeld.push_back (run.play ([] (double) { return std::make_pair (1.0f, 0.0f); }));

    const auto settle = (std::size_t)(0.45 * NoiseRun::rate);
    double normalStep = 0.0;
    for (const auto* held : {&shortHeld, &longHeld})
        for (const auto& s : *held)
            normalStep = std::max (normalStep, largestStep (s, settle));
    EXPECT_LE (largestStep (swept, settle), 3.0 * normalStep);

    const std::size_t window = 480; // 10 ms
    for (std::size_t from = settle; from + window <= swept.left.size(); from += window)
    {
        const double t = (double)from / NoiseRun::rate;
        // Within 0.1 s of a change of character either character's level may be heard.
        const bool nearSwitch = (t > 1.55 && t < 1.75) || (t > 2.15 && t < 2.35);
        const bool isLong = t >= 1.6 && t < 2.2;
        double low = 1e9, high = -1e9;
        auto include = [&] (const std::vector<Stereo>& held)
        {
            for (const auto& s : held)
            {
                const double db = blockDb (s, from, window);
                low = std::min (low, db);
                high = std::max (high, db);
            }
        };
        if (!isLong || nearSwitch)
            include (shortHeld);
        if (isLong || nearSwitch)
            include (longHeld);
        const double db = blockDb (swept, from, window);
        ASSERT_GE (db, low - 3.0) << "at " << t << " s";
        ASSERT_LE (db, high + 3.0) << "at " << t << " s";
    }
}

TEST (ReverbLevel, AConstantInputLeavesNoOffsetOnTheWetOutput)
{
    const double rate = 48000.0;
    const auto sound = tones (rate, 1.0);
    for (const auto kind : {Kind::shortReverb, Kind::longReverb, Kind::irRoom})
    {
        const int n = (int)(2.0 * rate);
        Stereo dc{std::vector<float> ((std::size_t)n, 0.5f), std::vector<float> ((std::size_t)n, 0.5f)};
        const auto out = wetThrough (kind, rate, dc);
        // The same reverb's wet level for noise of the same RMS, as a scale for the offset.
        const auto noiseLevel = levelDb (wetThrough (kind, rate, sound), rate, 0.5, 1.0);
        for (const auto* channel : {&out.left, &out.right})
        {
            double mean = 0.0;
            const int from = n - (int)(0.2 * rate);
            for (int i = from; i < n; ++i)
                mean += (*channel)[(std::size_t)i];
            mean /= (double)(n - from);
            EXPECT_LT (std::fabs (mean), 1e-2 * std::pow (10.0, noiseLevel / 20.0)) << nameOf (kind);
        }
    }
}
} // namespace
} // namespace halvek::fx
