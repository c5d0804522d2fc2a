// Nanoseconds per stereo sample at 48 kHz in blocks of 512 of a drum-like signal (decaying noise
// and tone hits, so the detectors attack and release and the program-dependent times move), for
// each detector-linked kind and mode, and a plain gain as the floor. "allocations" must read 0.
#include "fx/dynamics/BroadcastComp.h"
#include "fx/dynamics/DiodeComp.h"
#include "fx/dynamics/DistComp.h"
#include "fx/dynamics/DynaComp.h"
#include "fx/dynamics/PhotoComp.h"
#include "fx/dynamics/SolidOpto.h"
#include "fx/dynamics/ThrustComp.h"
#include "fx/dynamics/VariMu.h"
#include "fx/dynamics/VcaComp.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
using namespace halvek::fx;

constexpr int block = 512;
constexpr double rate = 48000.0;
// 94 blocks of 512 are 48128 samples, 128 more than a second, so a fifth kick has just begun when
// the index wraps to 0 and starts it again.
constexpr int blocksInLoop = 94; // about one second of hits

// One second of hits every 250 ms: a kick-like decaying tone and a snare-like decaying noise.
struct DrumLoop
{
    // `left` has to stay declared before `right`: members are initialised in declaration order,
    // and the constructor sizes `right` from `left`.
    std::vector<float> left, right;
    DrumLoop() : left ((std::size_t) (block * blocksInLoop)), right (left.size())
    {
        std::uint32_t seed = 1;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            // 12000 samples are 250 ms, so `t` returns to 0 at each hit and both envelopes restart
            // from full level.
            const double t = (double)(i % 12000) / rate;
            seed = seed * 1664525u + 1013904223u;
            // The low 8 bits are dropped; the 24 left, 0 to 16777215, divided by 2^23 and lowered
            // by 1, give -1 up to just under 1.
            const double noise = ((double)(seed >> 8) / 8388608.0 - 1.0);
            const double kick = 0.9 * std::exp (-t * 18.0) * std::sin (2.0 * 3.14159265 * 55.0 * t);
            // Only the odd hits carry the snare: samples 12000 to 23999 and 36000 to 47999. The
            // right channel gets it at 0.8, so the channels differ there and are equal elsewhere.
            const double snare = (i / 12000) % 2 == 1 ? 0.5 * std::exp (-t * 30.0) * noise : 0.0;
            left[i] = (float)(kick + snare);
            right[i] = (float)(kick + 0.8 * snare);
        }
    }
};

// `Kind` needs a default constructor, `setParam`, `prepare` and an in-place `process`. The edits
// are applied in list order, before `prepare`.
template <typename Kind>
void runKind (benchmark::State& state, std::initializer_list<std::pair<int, float>> edits)
{
    Kind kind;
    for (const auto& [index, value] : edits)
        kind.setParam (index, value);
    kind.prepare (rate, block);
    const DrumLoop loop;
    std::vector<float> left (block), right (block);
    float* channels[2] = {left.data(), right.data()};
    // Armed only once the kind, the loop and the buffers exist, so their own allocations stay out
    // of the count.
    halvek::test::AllocationCounter counter;
    counter.arm();
    int next = 0;
    for (auto _ : state)
    {
        const std::size_t from = (std::size_t) (next++ % blocksInLoop) * block;
        // `process` works in these buffers, so each block is copied in afresh; otherwise the kind
        // would be fed its own earlier output.
        std::copy_n (loop.left.begin() + (std::ptrdiff_t)from, block, left.begin());
        std::copy_n (loop.right.begin() + (std::ptrdiff_t)from, block, right.begin());
        kind.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    // Disarmed before the counters are filled, since inserting into that map allocates.
    counter.disarm();
    state.counters["allocations"] = (double)counter.counted().total();
    // The rate is samples per second and the inversion makes it seconds per sample: 1000 blocks in
    // 5.12 ms are 512000 samples, shown as 10n.
    state.counters["ns_per_sample"] = benchmark::Counter (
        (double)state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Makes the same block copies inside the timed loop as `runKind`, so the difference between a
// kind's row and this one leaves the copying out.
void plainGain (benchmark::State& state)
{
    const DrumLoop loop;
    std::vector<float> left (block), right (block);
    int next = 0;
    for (auto _ : state)
    {
        const std::size_t from = (std::size_t) (next++ % blocksInLoop) * block;
        std::copy_n (loop.left.begin() + (std::ptrdiff_t)from, block, left.begin());
        std::copy_n (loop.right.begin() + (std::ptrdiff_t)from, block, right.begin());
        for (int i = 0; i < block; ++i)
        {
            left[(std::size_t)i] *= 0.999f;
            right[(std::size_t)i] *= 0.999f;
        }
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter (
        (double)state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void vca160 (benchmark::State& s)
{
    runKind<VcaComp> (s, {{VcaComp::threshold, -10.0f}});
}
void solidOpto (benchmark::State& s)
{
    runKind<SolidOpto> (s, {{SolidOpto::peak, 70.0f}});
}
void distComp (benchmark::State& s)
{
    runKind<DistComp> (s, {{DistComp::audio, 1.0f}, {DistComp::input, 30.0f}});
}
void broadcastComp (benchmark::State& s)
{
    runKind<BroadcastComp> (s, {{BroadcastComp::threshold, 0.0f}});
}
void broadcastCompGate (benchmark::State& s)
{
    runKind<BroadcastComp> (s, {{BroadcastComp::threshold, 0.0f}, {BroadcastComp::gate, 8.0f}});
}
void dyna430 (benchmark::State& s)
{
    runKind<DynaComp> (s, {{DynaComp::mode, (float)s.range (0)}, {DynaComp::threshold, -10.0f}});
}
void thrustComp (benchmark::State& s)
{
    runKind<ThrustComp> (s, {{ThrustComp::type, 1.0f}, {ThrustComp::thrust, 2.0f}});
}
void variMu (benchmark::State& s)
{
    runKind<VariMu> (s, {{VariMu::input, 10.0f}, {VariMu::time, 4.0f}});
}
void photoComp (benchmark::State& s)
{
    runKind<PhotoComp> (s, {{PhotoComp::compression, 7.0f}});
}
void diode609Limiter (benchmark::State& s)
{
    runKind<DiodeComp> (s, {{DiodeComp::limitThreshold, 6.0f}, {DiodeComp::compRecovery, 4.0f}});
}
} // namespace

BENCHMARK (plainGain);
BENCHMARK (vca160);
BENCHMARK (solidOpto);
BENCHMARK (distComp);
BENCHMARK (broadcastComp);
BENCHMARK (broadcastCompGate);
// Both ends count, so this makes four rows; `dyna430` passes each value on as the mode.
BENCHMARK (dyna430)->DenseRange (0, 3);
BENCHMARK (thrustComp);
BENCHMARK (variMu);
BENCHMARK (photoComp);
BENCHMARK (diode609Limiter);
BENCHMARK_MAIN();
