// The drum processor's audio callback with the demo kit (render-demo: kick, snare and hi-hat on a
// close and an overhead bus, both sending to a short and a long reverb return at −12 dB) at 48 kHz
// in host blocks of 256 frames, as the program runs on a JACK server: at rest (no note for 12 s, so
// that every voice has ended and every chain has rung out), at rest after the caches were taken by
// other work, at rest after a period's wait as a JACK client is woken (the core idles or runs
// others meanwhile: the block then meets cold caches and translation buffers, as the program's
// audio thread does), at rest with every output of the program on (as its standalone player plays them), at
// rest with every meter shown (as an open editor shows them), at rest with the chains of the returns and the
// master kept running (as before they could rest), and playing (a hit every 125 ms, kick, snare and hi-hat in
// turn). Each case reports its share of the block's real-time budget and its multiple ("x floor") of a plain
// multiply-add over the block's frames (one voice, one stem), measured in the same run, and the median block
// (the mean also carries the blocks that the machine's other work delayed). The woken case also counts the
// pages that one block at rest references, by where they lie (the median of a few blocks after the timed
// ones).
#include "bench/support/AccessLog.h"
#include "bench/support/BenchProcessor.h"
#include "bench/support/MultiplyAddFloor.h"
#include "bench/support/PagesTouched.h"
#include "bench/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int block = 256;
constexpr double rate = 48000.0;
constexpr double blockSeconds = block / rate;
constexpr int restSeconds = 12;

// The demo kit, written once by the render-demo program beside this one into a private folder.
const fs::path& demoKit()
{
    static const halvek::bench::TemporaryFolder folder ("halvek-bench-idle");
    static const fs::path kit = []
    {
        const fs::path tool =
            fs::canonical ("/proc/self/exe").parent_path().parent_path() / "bin" / "render-demo";
        const std::string command = "'" + tool.string() + "' '" + folder.path().string() + "' >/dev/null";
        if (!fs::exists (tool) || std::system (command.c_str()) != 0)
            throw std::runtime_error (tool.string() + ": cannot write the demo kit (ninja render-demo)");
        return folder.path() / "kit" / "kit.json";
    }();
    return kit;
}

// The environment points at a private home, so that the processor finds no settings of the user's.
void isolate (const fs::path& home)
{
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        ::setenv (name, (home / name).c_str(), 1);
}

struct Instrument
{
    const juce::ScopedJuceInitialiser_GUI juce; // the kit host reports its loads on the message thread
    halvek::bench::TemporaryFolder home{"halvek-bench-idle-home"};
    std::unique_ptr<halvek::bench::BenchProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t frame = 0;
    std::vector<std::unique_ptr<halvek::drums::MeterTap>> meterTaps;

    // With `everyOutput`, the processor has the program's 18 stereo and 18 mono outputs, every one
    // of them on, as the standalone program plays them.
    Instrument (bool resting, bool everyOutput, bool metered = false)
    {
        isolate (home.path());
        auto product = halvek::drums::minimalProduct();
        if (everyOutput)
        {
            product.stereoOutputs = 18;
            product.monoOutputs = 18;
        }
        processor = std::make_unique<halvek::bench::BenchProcessor> (product);
        if (everyOutput)
        {
            auto layout = processor->getBusesLayout();
            for (int b = 0; b < layout.outputBuses.size(); ++b)
                layout.outputBuses.getReference (b) = processor->getBus (false, b)->getDefaultLayout();
            processor->setBusesLayout (layout);
        }
        processor->prepareToPlay (rate, block);
        processor->loadKit (juce::String (demoKit().string()));
        processor->waitForKitOffline();
        processor->tick();
        const auto* kit = processor->kitHost_.current();
        if (kit == nullptr || kit->engine == nullptr)
            throw std::runtime_error (processor->kitHost_.lastError().empty()
                                          ? demoKit().string() + ": the kit did not load"
                                          : processor->kitHost_.lastError());
        // Both buses feed both reverbs, as the product's presets send the snare and the toms.
        using halvek::drums::mixer::ParameterAddress;
        for (const char* bus : {"close", "oh"})
            for (const char* reverb : {"reverb_short", "reverb_long"})
                processor->mixer_.setValue (ParameterAddress{halvek::drums::mixer::scopeBus, bus,
                                                             halvek::drums::mixer::What::send, reverb},
                                            {}, -12.0f);
        // Every meter shown, as an open editor shows them (a hidden one lets its taps go).
        if (metered)
            for (const auto& name : kit->engine->meters.names)
                meterTaps.push_back (processor->surface.meter (name));
        processor->tick();
        // Between blocks on this one thread: the render reads the switch at its next block.
        kit->engine->settings.restWhenSilent = resting;
        buffer.setSize (processor->getTotalNumOutputChannels(), block);
        midi.ensureSize (256);
    }

    // One host block; with `playing`, a hit every 125 ms, kick, snare and hi-hat in turn.
    void render (bool playing)
    {
        midi.clear();
        constexpr std::int64_t every = (std::int64_t) (0.125 * rate);
        if (playing && frame / every != (frame + block - 1) / every)
        {
            const std::int64_t hit = (frame + block - 1) / every;
            static constexpr int notes[] = {36, 38, 42};
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[hit % 3], (juce::uint8)100),
                           (int)(hit * every - frame));
        }
        processor->processBlock (buffer, midi);
        frame += block;
    }
};

double& floorPerBlock()
{
    static double seconds = 0.0;
    return seconds;
}

// The floor over one host block: a 512-frame block of one voice and one stem, scaled to 256 frames.
double floorSeconds()
{
    if (floorPerBlock() == 0.0)
        floorPerBlock() =
            halvek::bench::floorSecondsPerBlock (1, 1) * block / halvek::bench::floorBlockFrames;
    return floorPerBlock();
}

void report (benchmark::State& state, double seconds)
{
    if (state.iterations() == 0)
        return;
    const double perBlock = seconds / (double)state.iterations();
    state.counters["budget%"] = 100.0 * perBlock / blockSeconds;
    state.counters["x floor"] = perBlock / floorSeconds();
    state.counters["us/block"] = 1e6 * perBlock;
}

// Between two callbacks of a running program the other threads take the caches: each timed block
// starts after 16 MB of other work has gone through them.
void evictCaches()
{
    static std::vector<std::uint64_t> other ((16u << 20) / sizeof (std::uint64_t));
    for (auto& word : other)
        word += 1;
    benchmark::DoNotOptimize (other.data());
}

// What comes between two timed blocks: nothing, other work through the caches, or the wait of a
// JACK client for its next period, in which the core may idle or run anything else.
enum class Between
{
    nothing,
    otherWork,
    periodWait
};

// A timed block, in a function of its own so that a profiler can count the timed blocks alone
// (callgrind's --toggle-collect='*timedBlock*'), without the blocks before the rest.
[[gnu::noinline]] void timedBlock (Instrument& instrument, bool playing)
{
    instrument.render (playing);
}

// With HALVEK_ACCESS_LOG set, one block at rest after a period's wait under the access log, printed
// to the standard error with the addresses of the processor and the engine and the mappings, for
// bench/idle/access-pages.py to sort by page and object.
void logAccesses (Instrument& instrument)
{
    std::this_thread::sleep_for (std::chrono::duration<double> (blockSeconds));
    if (!halvek::bench::access::start())
        return;
    instrument.render (false);
    const auto entries = halvek::bench::access::stop();
    const auto& engine = *instrument.processor->kitHost_.current()->engine;
    std::fprintf (stderr, "object processor %p %zu\n", (void*)instrument.processor.get(),
                  sizeof (halvek::bench::BenchProcessor));
    std::fprintf (stderr, "object engine %p %zu\n", (const void*)&engine, sizeof (engine));
    if (std::FILE* maps = std::fopen ("/proc/self/maps", "r"))
    {
        char line[4096];
        while (std::fgets (line, sizeof line, maps) != nullptr)
            std::fprintf (stderr, "map %s", line);
        std::fclose (maps);
    }
    for (const auto& e : entries)
        std::fprintf (stderr, "access %lx %lx\n", (unsigned long)e.address, (unsigned long)e.instruction);
}

// The median over a few blocks of the pages each one references, as counters of the case.
void countPages (benchmark::State& state, Instrument& instrument)
{
    constexpr int blocks = 31;
    std::array<std::array<int, blocks>, 5> counts{};
    for (int b = 0; b < blocks; ++b)
    {
        if (!halvek::bench::clearReferencedPages())
            return;
        std::this_thread::sleep_for (std::chrono::duration<double> (blockSeconds));
        instrument.render (false);
        const auto pages = halvek::bench::referencedPages();
        if (!pages.known)
            return;
        const int each[] = {pages.programCode, pages.programData, pages.heap, pages.anonymous,
                            pages.libraries};
        for (std::size_t kind = 0; kind < counts.size(); ++kind)
            counts[kind][(std::size_t)b] = each[kind];
    }
    if (std::getenv ("HALVEK_ACCESS_LOG") != nullptr)
        logAccesses (instrument);
    const char* names[] = {"code pages", "data pages", "heap pages", "anon pages", "lib pages"};
    for (std::size_t kind = 0; kind < counts.size(); ++kind)
    {
        auto& values = counts[kind];
        std::nth_element (values.begin(), values.begin() + blocks / 2, values.end());
        state.counters[names[kind]] = values[blocks / 2];
    }
}

void callback (benchmark::State& state, bool playing, bool resting, Between between = Between::nothing,
               bool everyOutput = false, bool metered = false)
{
    Instrument instrument (resting, everyOutput, metered);
    for (std::int64_t b = 0; b < (std::int64_t) (restSeconds * rate) / block; ++b)
        instrument.render (playing);
    double seconds = 0.0;
    std::vector<double> each;
    each.reserve (4096);
    for (auto _ : state)
    {
        if (between == Between::otherWork)
            evictCaches();
        else if (between == Between::periodWait)
            std::this_thread::sleep_for (std::chrono::duration<double> (blockSeconds));
        const auto begin = std::chrono::steady_clock::now();
        timedBlock (instrument, playing);
        const double taken = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        seconds += taken;
        if (each.size() < each.capacity())
            each.push_back (taken);
    }
    report (state, seconds);
    if (between == Between::periodWait)
        countPages (state, instrument);
    // A block that the machine's other work delayed weighs on the mean: the median shows the block.
    if (!each.empty())
    {
        std::nth_element (each.begin(), each.begin() + (std::ptrdiff_t) (each.size() / 2), each.end());
        state.counters["median us"] = 1e6 * each[each.size() / 2];
    }
}

void multiplyAdd (benchmark::State& state)
{
    std::vector<float> source ((std::size_t)halvek::bench::floorBlockFrames * 8, 0.25f),
        bus ((std::size_t)halvek::bench::floorBlockFrames, 0.0f);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        halvek::bench::multiplyAddBlock (source, bus, 1, 1);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
    }
    if (state.iterations() > 0)
        floorPerBlock() = seconds / (double)state.iterations() * block / halvek::bench::floorBlockFrames;
    report (state, seconds * block / halvek::bench::floorBlockFrames);
}

void atRest (benchmark::State& state)
{
    callback (state, false, true);
}

void atRestCold (benchmark::State& state)
{
    callback (state, false, true, Between::otherWork);
    state.SetLabel ("the caches taken by other work between blocks");
}

void atRestWoken (benchmark::State& state)
{
    callback (state, false, true, Between::periodWait);
    state.SetLabel ("each block after a period's wait, as a JACK client is woken");
}

void atRestWokenMetered (benchmark::State& state)
{
    callback (state, false, true, Between::periodWait, false, true);
    state.SetLabel ("every meter shown, each block after a period's wait");
}

void atRestEveryOutput (benchmark::State& state)
{
    callback (state, false, true, Between::nothing, true);
    state.SetLabel ("the program's 54 output channels on");
}

void atRestEveryOutputCold (benchmark::State& state)
{
    callback (state, false, true, Between::otherWork, true);
    state.SetLabel ("the program's 54 output channels on, the caches taken between blocks");
}

void atRestMetered (benchmark::State& state)
{
    callback (state, false, true, Between::nothing, false, true);
    state.SetLabel ("every meter shown, as an open editor shows them");
}

void atRestRunning (benchmark::State& state)
{
    callback (state, false, false);
    state.SetLabel ("the chains of the returns and the master never rest");
}

void playing (benchmark::State& state)
{
    callback (state, true, true);
}
} // namespace

BENCHMARK (multiplyAdd)->Unit (benchmark::kMicrosecond);
BENCHMARK (atRest)->Unit (benchmark::kMicrosecond);
BENCHMARK (atRestCold)->Unit (benchmark::kMicrosecond);
BENCHMARK (atRestWoken)->Unit (benchmark::kMicrosecond)->Iterations (2000);
BENCHMARK (atRestWokenMetered)->Unit (benchmark::kMicrosecond)->Iterations (2000);
BENCHMARK (atRestEveryOutput)->Unit (benchmark::kMicrosecond);
BENCHMARK (atRestEveryOutputCold)->Unit (benchmark::kMicrosecond);
BENCHMARK (atRestMetered)->Unit (benchmark::kMicrosecond);
BENCHMARK (atRestRunning)->Unit (benchmark::kMicrosecond);
BENCHMARK (playing)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
