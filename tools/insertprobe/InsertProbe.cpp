// insertprobe KIND [id=value ...] [--rate R] [--seconds S]: creates an insert kind by key, sets the
// given parameters and measures what it does: reported and measured latency, the reduction the
// kind reports beside the settled gain of a 1 kHz sine from -60 to 0 dBFS, the harmonics of a 1 kHz
// sine, the magnitude response at octave points, and its output after a burst of NaN samples.
// Every settled tone lasts S seconds (2 by default, which slow compressors need) and is measured
// over its last quarter; a kind that settles fast can be probed with a shorter S.
#include "core/platform/ProgramArguments.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/module/RunModule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using halvek::fx::InsertKind;
using halvek::fx::Module;

// Serves both as the block size given to prepare() and as the longest block run() hands over; the
// two must stay equal, or a module could get more frames than it was prepared for.
constexpr int blockSize = 512;
constexpr double pi = 3.14159265358979323846;

// Two channels of equal length, zeroed at construction; run() relies on the equal length, as it
// takes the frame count from the left one.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (std::size_t frames) : left (frames), right (frames) {}
};

// Processes the signal in place, so a caller that needs the input afterwards must copy it first.
// The last block may be short: 1920 frames go through as three blocks of 512 and one of 384.
void run (Module& module, Stereo& signal)
{
    for (std::size_t start = 0; start < signal.left.size(); start += blockSize)
    {
        const auto n = (std::int32_t)std::min<std::size_t> (blockSize, signal.left.size() - start);
        halvek::fx::runModule (module, {}, signal.left.data() + start, signal.right.data() + start, n);
    }
}

// Both channels get the same sine, starting at phase zero; `amplitude` is its peak, not its RMS.
Stereo sine (std::size_t frames, double hz, double rate, double amplitude)
{
    Stereo s (frames);
    for (std::size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = (float)(amplitude * std::sin (2.0 * pi * hz * (double)i / rate));
    return s;
}

// Amplitude of the component at `hz` over [from, from + count), by Goertzel in double.
double toneAmplitude (const std::vector<float>& x, std::size_t from, std::size_t count, double hz, double rate)
{
    // The recurrence needs just this one coefficient per frequency. The result is exact for a
    // window of whole periods; otherwise other components leak into it, which is why callers take
    // their window from spans().
    const double w = 2.0 * pi * hz / rate, c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
    {
        const double s0 = (double)x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos (w), im = s2 * std::sin (w);
    // Scaling by 2 / count turns the sum into a peak amplitude: a sine of peak 0.5 reads 0.5.
    return 2.0 * std::sqrt (re * re + im * im) / (double)count;
}

// `count` must be above zero, since the sum is divided by it. A sine of peak 1 over whole periods
// gives about 0.707.
double rms (const std::vector<float>& x, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += (double)x[i] * (double)x[i];
    return std::sqrt (sum / (double)count);
}

// An amplitude ratio of 0.5 gives about -6.02 dB. Zero gives minus infinity without calling log10,
// and so does NaN, because the comparison fails.
double toDb (double ratio)
{
    return ratio > 0.0 ? 20.0 * std::log10 (ratio) : -std::numeric_limits<double>::infinity();
}

// Holds one configuration of a kind and builds a new module for each measurement, so that
// envelopes, filters or delay lines filled by one test signal cannot colour the next.
class Probe
{
public:
    Probe (const InsertKind& kind, std::vector<std::pair<int, float>> settings, double rate, double seconds)
        : kind (kind), settings (std::move (settings)), rate (rate), seconds (seconds)
    {
    }

    // Parameters go in before prepare(), in the order given on the command line, so a repeated id
    // ends with its later value.
    std::unique_ptr<Module> fresh() const
    {
        auto module = kind.create();
        for (const auto& [index, value] : settings)
            module->setParam (index, value);
        module->prepare (rate, blockSize);
        return module;
    }

    // The lag (0..maxLag) at which the output of quiet noise best matches the noise.
    int measuredLatency (int maxLag) const
    {
        auto module = fresh();
        // The fixed seed gives the same noise on each run of the program, so results can be
        // compared.
        std::mt19937 random (11);
        std::normal_distribution<float> noise (0.0f, 0.001f);
        Stereo input (16384);
        for (std::size_t i = 0; i < input.left.size(); ++i)
            input.left[i] = input.right[i] = noise (random);
        // The copy keeps the clean input for the comparison, as run() overwrites what it is given.
        Stereo output = input;
        run (*module, output);
        int best = 0;
        // Starting from minus infinity lets the first finite score win even if it is negative, and
        // the strict comparison keeps the shortest lag on a tie. Silent output scores 0 at each
        // lag and so reports 0.
        double bestScore = -std::numeric_limits<double>::infinity();
        for (int lag = 0; lag <= maxLag; ++lag)
        {
            double score = 0.0;
            // Starts at `lag` so that the unsigned index i - lag cannot wrap. At the longest lag
            // asked for, 4096, there are still 12288 products to sum.
            for (std::size_t i = (std::size_t)lag; i < input.left.size(); ++i)
                score += (double)output.left[i] * (double)input.left[i - (std::size_t)lag];
            if (score > bestScore)
                bestScore = score, best = lag;
        }
        return best;
    }

    // Frames in a whole number (at least one) of 10 ms spans near `duration` seconds: whole periods
    // of 1 kHz at the common rates.
    std::size_t spans (double duration) const
    {
        // With 0.5 s at 48 kHz this is 50 spans of 480 frames, 24000 in all. At 44.1 kHz a span is
        // 441 frames, which is ten periods of 1 kHz.
        return (std::size_t)std::max (1.0, std::round (duration * 100.0)) * (std::size_t)std::round (rate / 100.0);
    }

    // Settled RMS gain (dB) of a sine at `levelDb` peak, over the last quarter of its `seconds`.
    double settledGainDb (double hz, double levelDb) const
    {
        auto module = fresh();
        const auto count = spans (seconds / 4.0), frames = 4 * count;
        Stereo signal = sine (frames, hz, rate, std::pow (10.0, levelDb / 20.0));
        const Stereo input = signal;
        run (*module, signal);
        const auto from = frames - count;
        // Both RMS values cover the same frames, so the level of the tone cancels and an unchanged
        // signal reads 0 dB.
        return toDb (rms (signal.left, from, count) / rms (input.left, from, count));
    }

    void printHarmonics (double levelDb) const
    {
        auto module = fresh();
        const auto count = spans (seconds / 4.0), frames = 2 * count;
        Stereo signal = sine (frames, 1000.0, rate, std::pow (10.0, levelDb / 20.0));
        run (*module, signal);
        const auto from = frames - count;
        const double h1 = toneAmplitude (signal.left, from, count, 1000.0, rate);
        std::printf ("harmonics of 1 kHz at %+.0f dBFS: H1 %+.2f dBFS", levelDb, toDb (h1));
        // Stops below half the sample rate, where a harmonic would alias: at 8000 Hz only H2 and
        // H3 are printed. These are relative to H1, while H1 itself is in dBFS.
        for (int h = 2; h <= 5 && 1000.0 * h < rate / 2; ++h)
            std::printf (", H%d %+.1f dB", h, toDb (toneAmplitude (signal.left, from, count, 1000.0 * h, rate) / h1));
        std::printf ("\n");
    }

    void printNanBurst() const
    {
        auto module = fresh();
        std::mt19937 random (5);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        Stereo signal (8 * blockSize);
        for (std::size_t i = 0; i < signal.left.size(); ++i)
            signal.left[i] = signal.right[i] = noise (random);
        // The NaN burst fills the second of eight blocks, on the left channel only. One block of
        // plain noise runs before it and six after, which gives the module time to recover.
        for (std::size_t i = blockSize; i < 2 * blockSize; ++i)
            signal.left[i] = std::numeric_limits<float>::quiet_NaN();
        signal.right[blockSize + 7] = std::numeric_limits<float>::infinity();
        run (*module, signal);
        std::size_t bad = 0;
        double peak = 0.0;
        // Counts over both channels and all eight blocks, the burst included. Non-finite samples
        // are kept out of the peak, which therefore shows the largest finite output.
        for (std::size_t i = 0; i < signal.left.size(); ++i)
            for (const float s : {signal.left[i], signal.right[i]})
            {
                if (!std::isfinite (s))
                    ++bad;
                else
                    peak = std::max (peak, (double)std::fabs (s));
            }
        std::printf ("after a NaN block and an infinite sample: %zu non-finite output samples, peak %.4f\n", bad, peak);
    }

private:
    // A reference, so the kind passed in must outlive the probe.
    const InsertKind& kind;
    std::vector<std::pair<int, float>> settings;
    double rate, seconds;
};

// Succeeds only if the whole text is a number: "12x" fails because parsing stops before the end.
// from_chars ignores the locale, so the decimal sign is always a point.
bool parseFloat (std::string_view text, float& value)
{
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "id=value": the value is a number or, for a stepped parameter, one of its labels.
bool parseSetting (const InsertKind& kind, std::string_view text, std::pair<int, float>& setting)
{
    const auto equals = text.find ('=');
    if (equals == std::string_view::npos)
        return false;
    const auto id = text.substr (0, equals), value = text.substr (equals + 1);
    for (std::size_t i = 0; i < kind.params.size(); ++i)
    {
        if (kind.params[i].id != id)
            continue;
        // The position in kind.params is the index that setParam() later receives.
        setting.first = (int)i;
        // A number is tried first, so labels are compared only when the text does not read as one.
        if (parseFloat (value, setting.second))
            return true;
        const auto& choices = kind.params[i].choices;
        // A label is stored as its position in the list: with the choices "Off" and "On", On
        // becomes 1.
        for (std::size_t c = 0; c < choices.size(); ++c)
            if (choices[c] == value)
                return setting.second = (float)c, true;
        return false;
    }
    return false;
}

constexpr const char* usageText = "usage: insertprobe KIND [id=value ...] [--rate R] [--seconds S]";

int usage()
{
    std::fprintf (stderr, "%s\n", usageText);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (const int code =
            halvek::platform::checkProgramArguments (argc, argv, {usageText, {}, {"--rate", "--seconds"}});
        code >= 0)
        return code;
    if (argc < 2)
        return usage();
    const auto* kind = halvek::fx::findInsertKind (argv[1]);
    if (kind == nullptr)
    {
        std::fprintf (stderr, "%s: no such insert kind\n", argv[1]);
        return 1;
    }
    double rate = 48000.0, seconds = 2.0;
    std::vector<std::pair<int, float>> settings;
    for (int i = 2; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        float value = 0.0f;
        // A value that is missing, unreadable or out of range fails this test, and the option then
        // falls through to parseSetting, which refuses it for want of an equals sign. NaN fails
        // the range comparisons too.
        if (arg == "--rate" && i + 1 < argc && parseFloat (argv[i + 1], value) && value >= 8000.0f && value <= 384000.0f)
        {
            rate = value;
            ++i;
            continue;
        }
        // At the lower limit of 0.04 s a quarter of the tone is 10 ms, the one span that spans()
        // returns at least.
        if (arg == "--seconds" && i + 1 < argc && parseFloat (argv[i + 1], value) && value >= 0.04f && value <= 60.0f)
        {
            seconds = value;
            ++i;
            continue;
        }
        std::pair<int, float> setting;
        if (!parseSetting (*kind, arg, setting))
        {
            std::fprintf (stderr, "%s: not a parameter setting of %s\n", argv[i], kind->key.c_str());
            return usage();
        }
        settings.push_back (setting);
    }

    try
    {
        const Probe probe (*kind, settings, rate, seconds);
        // Only asked for its reported latency and gain reduction; no audio runs through it, as
        // each measurement makes its own module.
        const auto module = probe.fresh();
        std::printf ("%s \"%s\" at %.0f Hz\n", kind->key.c_str(), kind->displayName.c_str(), rate);
        std::printf ("latency: reported %d, measured %d samples\n", module->latencySamples(),
                     probe.measuredLatency (4096));
        std::printf ("level dBFS  reported dB  settled gain dB (1 kHz sine)\n");
        for (int level = -60; level <= 0; level += 10)
            std::printf ("%10d  %11.2f  %15.2f\n", level, module->gainReductionDb ((float)level),
                         probe.settledGainDb (1000.0, level));
        probe.printHarmonics (-6.0);
        std::printf ("magnitude at -40 dBFS:");
        // Doubles from 31.25 Hz to 16 kHz, ten points at 48 kHz. The rate can end it sooner: at
        // 8000 Hz the last point is 2 kHz.
        for (double hz = 31.25; hz < rate / 2.0 && hz <= 16000.0; hz *= 2.0)
            std::printf (" %.0f Hz %+.2f dB%s", hz, probe.settledGainDb (hz, -40.0), hz * 2.0 <= 16000.0 ? "," : "");
        std::printf ("\n");
        probe.printNanBurst();
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
