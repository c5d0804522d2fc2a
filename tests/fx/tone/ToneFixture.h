// Small helpers of the tone tests: a module created by key through the catalogue, run block by
// block through the render's protocol, and frequency responses computed in double.
#pragma once

#include "fx/catalogue/InsertCatalogue.h"
#include "fx/dsp/HalfbandDesign.h"
#include "fx/module/RunModule.h"
#include "tests/fx/support/BlockRunner.h"
#include "tests/support/SingleBin.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace halvek::fx::test
{
constexpr double pi = 3.14159265358979323846;

inline std::unique_ptr<Module> createKind (std::string_view key,
                                           const std::vector<std::pair<int, float>>& settings = {},
                                           double rate = 48000.0, int maxBlock = 512)
{
    auto module = findInsertKind (key)->create();
    for (const auto& [index, value] : settings)
        module->setParam (index, value);
    module->jumpNext = true;
    module->prepare (rate, maxBlock);
    return module;
}

// Runs the pair through runModule in blocks of `blockSize` with the given context.
inline void runKind (Module& module, Signals& x, int blockSize, BlockContext context = {})
{
    runInBlocks ([&] (float* const* ch, int, int n) { runModule (module, context, ch[0], ch[1], n); }, x,
                 blockSize);
}

// Where a small impulse put at sample 100 of the left channel peaks after running through
// `module` in blocks of 256: 100 plus the module's delay.
inline std::ptrdiff_t impulsePeak (Module& module)
{
    Signals x{Signal (2048), Signal (2048)};
    x[0][100] = 1e-3f;
    runKind (module, x, 256);
    const auto peak = std::max_element (x[0].begin(), x[0].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return peak - x[0].begin();
}

// The response of sampled impulse response h at `hz`, by direct summation.
inline std::complex<double> dft (const std::vector<double>& h, double hz, double rate)
{
    return halvek::test::singleBin (h.data(), h.size(), hz, rate);
}

inline std::complex<double> biquadResponse (double b0, double b1, double b2, double a1, double a2, double hz,
                                            double rate)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / rate);
    return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
}

inline double dB (std::complex<double> h)
{
    return 20.0 * std::log10 (std::abs (h));
}

// The complex amplitude of the component at `hz` in samples [from, from + count) of x, for a
// count of whole periods: a sine of amplitude a and phase p reads a e^(j (p - pi / 2)).
inline std::complex<double> phasor (const std::vector<float>& x, int from, int count, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    for (int n = from; n < from + count; ++n)
        sum += (double)x[(std::size_t)n] * std::polar (1.0, -2.0 * pi * hz * n / rate);
    return 2.0 * sum / (double)count;
}

// One direction of the 4x oversampler at base-rate frequency `hz`: the zero-phase amplitude of the
// 43-tap stage at twice the rate times that of the 11-tap stage at four times the rate, summed
// from the half-band designs in double. Up followed by down is its square, delayed by 24 samples.
inline double oversamplerAmplitude (double hz, double rate)
{
    const auto zeroPhase = [] (const auto& taps, int centre, double cyclesPerSample)
    {
        double sum = taps[(std::size_t)centre];
        for (int k = 1; k <= centre; ++k)
            sum += 2.0 * taps[(std::size_t) (centre + k)] * std::cos (2.0 * pi * cyclesPerSample * k);
        return sum;
    };
    return zeroPhase (halfband43().taps, Halfband43::centre, hz / (2.0 * rate)) *
           zeroPhase (halfband11().taps, Halfband11::centre, hz / (4.0 * rate));
}

// Analog prototypes evaluated on the bilinear map at sample rate `rate`, prewarped so that analog
// frequency `warpHz` lands on digital `warpHz`: s = j tan(pi f / rate) / tan(pi warpHz / rate),
// scaled by `scale` (the prototype's own corner over warpHz).
inline std::complex<double> bilinearS (double hz, double warpHz, double rate, double scale = 1.0)
{
    return {0.0, std::tan (pi * hz / rate) / (std::tan (pi * warpHz / rate) * scale)};
}
} // namespace halvek::fx::test
