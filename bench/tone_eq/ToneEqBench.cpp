// Nanoseconds per stereo sample at 48 kHz in blocks of 512 for the tone inserts, created through
// the catalogue and run through the render's protocol: channel_eq steady and gliding (and at
// 96 kHz with its high shelves refitted every block), master_eq per voicing (and "Graphic"
// re-solved every block), transient per mode and voicing, saturation, the valve EQ steady and
// gliding (coefficients rebuilt every 16 samples), the line amp per model and with a gliding
// drive, and a plain gain as the floor. "allocations" must read 0.
#include "bench/support/EffectBench.h"

namespace
{
using halvek::bench::plainGain;
using halvek::bench::runCatalogueKind;
using halvek::bench::Settings;

const Settings allBands{{1, 5}, {4, -4}, {5, 1.8f}, {7, 6}, {10, 3}, {11, 1}, {12, 80}, {13, 12000}, {15, 1}};

void channelEqSteady (benchmark::State& s)
{
    runCatalogueKind (s, "channel_eq", allBands);
}
void channelEqGliding (benchmark::State& s)
{
    runCatalogueKind (s, "channel_eq", allBands, 7, 6.0f, -6.0f);
}
// At 96 kHz every change of the high band's gain refits its shelf and companion shelf per channel
// to the 48 kHz response: the worst case of a block that follows automation.
void channelEqShelfRefitAt96k (benchmark::State& s)
{
    runCatalogueKind (s, "channel_eq", {{9, 16000}, {10, 12}, {15, 1}}, 10, 11.0f, -11.0f, 96000.0);
}
void masterEq (benchmark::State& s)
{
    runCatalogueKind (s, "master_eq",
                      {{0, 3}, {1, -4}, {2, 2}, {3, 5}, {4, -1}, {5, -2}, {6, (float)s.range (0)}});
}
void masterEqGraphicUpdate (benchmark::State& s)
{
    runCatalogueKind (s, "master_eq", {{0, 3}, {1, -4}, {3, 5}, {6, 2}}, 2, 4.0f, -4.0f);
}
void transient (benchmark::State& s)
{
    runCatalogueKind (s, "transient", {{0, 60}, {1, -30}, {3, (float)s.range (0)}, {4, (float)s.range (1)}});
}
void saturation (benchmark::State& s)
{
    runCatalogueKind (s, "saturation", {{0, 0.7f}, {1, 0.5f}});
}
const Settings valveBands{{0, 12}, {1, 6}, {3, 1}, {4, 5}, {6, 3}, {8, 4}, {9, 3}};

void valveEqSteady (benchmark::State& s)
{
    runCatalogueKind (s, "valve_eq", valveBands);
}
void valveEqGliding (benchmark::State& s)
{
    runCatalogueKind (s, "valve_eq", valveBands, 1, 8.0f, 2.0f);
}
void lineAmp (benchmark::State& s)
{
    runCatalogueKind (s, "line_amp", {{0, (float)s.range (0)}, {1, 7}});
}
void lineAmpGliding (benchmark::State& s)
{
    runCatalogueKind (s, "line_amp", {{0, 0}}, 1, 9.0f, 3.0f);
}
} // namespace

BENCHMARK (plainGain);
BENCHMARK (channelEqSteady);
BENCHMARK (channelEqGliding);
BENCHMARK (channelEqShelfRefitAt96k);
BENCHMARK (masterEq)->ArgName ("voicing")->DenseRange (0, 2);
BENCHMARK (masterEqGraphicUpdate);
BENCHMARK (transient)->ArgNames ({"mode", "voicing"})->ArgsProduct ({{0, 1}, {0, 1, 2}});
BENCHMARK (saturation);
BENCHMARK (valveEqSteady);
BENCHMARK (valveEqGliding);
BENCHMARK (lineAmp)->ArgName ("model")->DenseRange (0, 3);
BENCHMARK (lineAmpGliding);
BENCHMARK_MAIN();
