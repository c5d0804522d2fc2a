// Rational polyphase sample-rate conversion of multichannel float blocks: upsampling by L, one
// Kaiser-windowed sinc low-pass and decimation by M, with L/M the ratio of the whole-hertz rates.
// prepare() designs the filter and sizes every buffer; process() allocates nothing. One thread at
// a time per converter.
#pragma once

#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

namespace halvek::fx
{
class Resampler
{
public:
    struct Quality
    {
        float stopbandDb = 140.0f;      // stop-band attenuation
        float transitionPercent = 5.0f; // of the lower of the two Nyquist frequencies
    };

    enum class Phase : int
    {
        linear = 0,
        minimum = 1,
    };

    // Whole-hertz (L, M) of a conversion; (0, 0) when a rate rounds to 0 Hz or below.
    static std::pair<std::int64_t, std::int64_t> ratioOf (double inputRate, double outputRate);
    // The prototype filter and its group delay in samples of the intermediate rate (extra delay
    // included, zero taps in front); no taps when the ratio needs more than 4096 phases.
    struct Design
    {
        std::vector<double> taps; // extra-delay zeros, prototype, zeros up to a multiple of L
        int prototypeLength = 0;
        double delay = 0.0;
        std::int64_t up = 1, down = 1;
    };
    static Design designFilter (double inputRate, double outputRate, Quality quality, Phase phase,
                                int extraDelay);

    // Returns false, changing nothing, for refused arguments; false, leaving the converter unusable,
    // when the ratio needs more than 4096 phases.
    bool prepare (int maxBlock, int channels, Phase phase, int extraDelay, double inputRate,
                  double outputRate, Quality quality);

    // Converts n ≤ maxBlock samples of every channel; each output holds maxOutputSamples (n).
    // Returns the samples written per channel.
    int process (const float* const* input, int n, float* const* output) noexcept;

    int maxOutputSamples (int n) const noexcept;
    // Output samples of delay: 0 when copying.
    double latency() const noexcept;

    std::int64_t upFactor() const noexcept { return up; }
    std::int64_t downFactor() const noexcept { return down; }
    int tapsPerPhase() const noexcept { return taps; }
    bool isPassThrough() const noexcept { return passThrough; }

private:
    std::int64_t up = 1;             // L, the number of phases
    std::int64_t down = 1;           // M
    int taps = 0;                    // T per phase
    double delay = 0.0;              // intermediate-rate samples
    std::vector<float> coefficients; // L × T, branch p at p·T, taps reversed
    bool passThrough = false;
    std::vector<std::vector<float>> history; // T − 1 per channel
    std::vector<std::vector<float>> work;    // T − 1 + maxBlock per channel
    std::int64_t phase = 0;
    std::int64_t position = 0;
    int channelCount = 0;
    int blockLimit = 0;
};

// Filter design helpers, exposed for their tests.
int kaiserLength (double attenuationDb, double transition);
double kaiserBeta (double attenuationDb);
std::vector<double> kaiserSinc (int length, double cutoff, double beta);
std::vector<double> minimumPhase (const std::vector<double>& taps);
void fftInPlace (std::vector<std::complex<double>>& data, bool inverse);
} // namespace halvek::fx
