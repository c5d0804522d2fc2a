// Nanoseconds per stereo sample at 48 kHz in blocks of 512 for the model-based tone inserts,
// created through the catalogue and run through the render's protocol: tube_drive per mode,
// fet_output, tape per voicing, magneto per quality with all four branches clipping (steady, and
// gliding so its circuits are rebuilt every block), the DK build of the magneto's full circuit,
// and a plain gain as the floor. "allocations" must read 0.
#include "bench/support/EffectBench.h"
#include "fx/dsp/DkModel.h"
#include "fx/tone/MagnetoCircuit.h"

namespace
{
using namespace halvek::fx;
using halvek::bench::plainGain;
using halvek::bench::runCatalogueKind;
using halvek::bench::rate;
using halvek::bench::Settings;

void tubeDrive (benchmark::State& s)
{
    runCatalogueKind (s, "tube_drive", {{0, 0.7f}, {1, (float)s.range (0)}, {2, -0.3f}});
}
void fetOutput (benchmark::State& s)
{
    runCatalogueKind (s, "fet_output", {{0, 9}});
}
void tape (benchmark::State& s)
{
    runCatalogueKind (s, "tape", {{0, 12}, {1, 0.3f}, {3, (float)s.range (0)}});
}

// All three bands and the overall branch clipping.
Settings magnetoClipping (int quality)
{
    return {{0, 12}, {4, 0},  {6, 6},  {8, 0},  {10, 6},
            {12, 0}, {14, 6}, {16, 2}, {17, 3}, {21, (float)quality}};
}
void magnetoSteady (benchmark::State& s)
{
    runCatalogueKind (s, "magneto", magnetoClipping ((int)s.range (0)));
}
void magnetoGliding (benchmark::State& s)
{
    runCatalogueKind (s, "magneto", magnetoClipping ((int)s.range (0)), 9, 700.0f, 1400.0f);
}

void magnetoCircuitBuild (benchmark::State& state)
{
    MagnetoSettings settings;
    settings.overallMode = MagnetoSettings::tilt;
    Netlist net;
    DkModel model;
    bool flip = false;
    for (auto _ : state)
    {
        settings.freq[1] = (flip = !flip) ? 900.0 : 1100.0;
        magneto::fillFull (net, settings);
        benchmark::DoNotOptimize (buildDkModel (net, 1.0 / (4.0 * rate), model));
    }
}
} // namespace

BENCHMARK (plainGain);
BENCHMARK (tubeDrive)->ArgName ("mode")->DenseRange (0, 1);
BENCHMARK (fetOutput);
BENCHMARK (tape)->ArgName ("voicing")->DenseRange (0, 1);
BENCHMARK (magnetoSteady)->ArgName ("quality")->DenseRange (0, 2);
BENCHMARK (magnetoGliding)->ArgName ("quality")->DenseRange (0, 2);
BENCHMARK (magnetoCircuitBuild);
BENCHMARK_MAIN();
