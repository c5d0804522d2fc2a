// Nanoseconds per stereo sample at 48 kHz in blocks of 512: each circuit compressor kind steady
// and with a parameter change every block (settings rebuilt), the oversampler and the hysteresis
// stage per channel sample, and a plain gain as the floor. "allocations" must read 0.
#include "bench/support/EffectBench.h"
#include "fx/dsp/HysteresisStage.h"
#include "fx/dsp/Oversampler4x.h"
#include "fx/dynamics/BusComp.h"
#include "fx/dynamics/FetComp.h"
#include "fx/dynamics/OptoCompCircuit.h"

namespace
{
using namespace halvek::fx;
using halvek::bench::block;
using halvek::bench::measureBlocks;
using halvek::bench::plainGain;
using halvek::bench::rate;

// Argument 0: steady; 1: `changedParam` alternates between a and b every block (settings rebuilt).
template <typename Kind, typename Setup>
void runKind (benchmark::State& state, Setup setup, int changedParam, float a, float b)
{
    Kind kind;
    setup (kind);
    kind.prepare (rate, block);
    halvek::bench::Stereo audio;
    const bool changing = state.range (0) != 0;
    bool flip = false;
    measureBlocks (state,
                   [&]
                   {
                       if (changing)
                           kind.setParam (changedParam, (flip = !flip) ? a : b);
                       kind.process (audio.pointers(), 2, block);
                       benchmark::DoNotOptimize (audio.left.data());
                   });
}

void fetVoicing0 (benchmark::State& s)
{
    runKind<FetComp> (
        s, [] (FetComp& k) { k.setParam (FetComp::input, 24.0f); }, FetComp::input, 24.0f, 25.0f);
}
void fetVoicing1 (benchmark::State& s)
{
    runKind<FetComp> (
        s, [] (FetComp& k) { k.setParam (FetComp::voicing, 1.0f); }, FetComp::input, 24.0f, 25.0f);
}
void busFixed (benchmark::State& s)
{
    runKind<BusComp> (
        s, [] (BusComp& k) { k.setParam (BusComp::release, 1.0f); }, BusComp::threshold, -10.0f, -11.0f);
}
void busFastestAttack (benchmark::State& s)
{
    // The detector is slower than the network here, so every sample solves the feedback implicitly.
    runKind<BusComp> (
        s,
        [] (BusComp& k)
        {
            k.setParam (BusComp::attack, 0.0f);
            k.setParam (BusComp::threshold, -10.0f);
        },
        BusComp::threshold, -10.0f, -11.0f);
}
void busAuto (benchmark::State& s)
{
    runKind<BusComp> (
        s, [] (BusComp&) {}, BusComp::threshold, -10.0f, -11.0f);
}
void tubeOpto (benchmark::State& s)
{
    runKind<OptoCompCircuit> (
        s, [] (OptoCompCircuit&) {}, OptoCompCircuit::peak, 60.0f, 61.0f);
}

void oversampler (benchmark::State& state)
{
    Oversampler4x os;
    double x = 0.0, sum = 0.0;
    measureBlocks (state,
                   [&]
                   {
                       for (int i = 0; i < block; ++i)
                           sum += os.down (os.up (x += 0.001));
                       benchmark::DoNotOptimize (sum);
                   });
}

void hysteresis (benchmark::State& state)
{
    // Four ticks per host sample, as a tape stage runs it between the oversampler's halves.
    HysteresisStage stage;
    stage.prepare (rate);
    double sum = 0.0;
    int n = 0;
    measureBlocks (state,
                   [&]
                   {
                       for (int i = 0; i < block * 4; ++i)
                           sum += stage.tick (0.8 * std::sin (0.01 * ++n));
                       benchmark::DoNotOptimize (sum);
                   });
}
} // namespace

BENCHMARK (plainGain);
BENCHMARK (fetVoicing0)->Arg (0)->Arg (1);
BENCHMARK (fetVoicing1)->Arg (0)->Arg (1);
BENCHMARK (busFixed)->Arg (0)->Arg (1);
BENCHMARK (busFastestAttack)->Arg (0)->Arg (1);
BENCHMARK (busAuto)->Arg (0)->Arg (1);
BENCHMARK (tubeOpto)->Arg (0)->Arg (1);
BENCHMARK (oversampler);
BENCHMARK (hysteresis);
BENCHMARK_MAIN();
