// Streamer throughput: slots filled per second from a pack on disk with all 512 slots active, and
// head reads per second, each beside a plain pread of the same bytes in the same run.
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/Streamer.h"
#include "sampler/samples/testing/PackWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace
{
using namespace halvek::sampler;

constexpr int slotCount = 512;
constexpr int entryCount = 32;
constexpr int entryFrames = 100000;
constexpr int preloadFrames = 4096;
constexpr int readFrames = 512;

// One pack of stereo 24-bit PCM entries in a folder of its own, with its samples loaded.
struct Fixture
{
    Fixture()
    {
        folder = std::filesystem::temp_directory_path() / ("halvek-bench-streamer-" + std::to_string (::getpid()));
        std::filesystem::create_directories (folder);
        const auto path = (folder / "bench.hsamples").string();
        testing::PackWriter writer;
        for (int e = 0; e < entryCount; ++e)
        {
            testing::PackSample s;
            s.name = "e" + std::to_string (e);
            s.bits = 24;
            s.channels = { testing::decayingSine (entryFrames, 100.0 + e, 48000, 0.9f, 10.0),
                           testing::decayingSine (entryFrames, 150.0 + e, 48000, 0.9f, 10.0) };
            writer.add (s);
        }
        writer.writeTo (path);

        SamplePool::Settings settings;
        settings.preloadFrames = preloadFrames;
        settings.trimDb = 0;
        pool = std::make_unique<SamplePool> (settings);
        for (int e = 0; e < entryCount; ++e)
            samples.push_back (pool->get (path + "/e" + std::to_string (e)));
    }

    ~Fixture()
    {
        samples.clear();
        pool.reset();
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    const SampleData& sampleFor (int slot) const { return *samples[(std::size_t) (slot % entryCount)]; }

    std::filesystem::path folder;
    std::unique_ptr<SamplePool> pool;
    std::vector<std::shared_ptr<SampleData>> samples;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void preadFully (int fd, std::uint8_t* buffer, std::size_t length, std::uint64_t offset)
{
    std::size_t got = 0;
    while (got < length)
    {
        const auto n = ::pread (fd, buffer + got, length - got, (off_t) (offset + got));
        if (n <= 0)
            return;
        got += (std::size_t) n;
    }
}

// Every slot claimed at once; the iteration ends when each ring holds its 16384 frames.
void BM_StreamerFillsAllSlots (benchmark::State& state)
{
    auto& f = fixture();
    Streamer streamer (slotCount, false);
    std::vector<Streamer::Slot*> slots ((std::size_t) slotCount);
    for (auto _ : state)
    {
        for (int i = 0; i < slotCount; ++i)
            slots[(std::size_t) i] = streamer.acquire (f.sampleFor (i));
        for (auto* slot : slots)
            while (slot->written.load (std::memory_order_acquire) < preloadFrames + Streamer::ringFrames)
                std::this_thread::yield();
        state.PauseTiming();
        for (auto* slot : slots)
        {
            Streamer::release (*slot);
            while (slot->state.load() != Streamer::freeSlot)
                std::this_thread::yield();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed (state.iterations() * slotCount);
    state.counters["shortfalls"] = streamer.shortfalls.load();
}
BENCHMARK (BM_StreamerFillsAllSlots)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same bytes as the streamer's fills, read with plain positioned reads and nothing else.
void BM_PreadOfTheFilledBytes (benchmark::State& state)
{
    auto& f = fixture();
    const auto& pack = *f.samples.front()->pack;
    std::vector<std::uint8_t> buffer ((std::size_t) Streamer::ringFrames * 6);
    for (auto _ : state)
        for (int i = 0; i < slotCount; ++i)
        {
            const auto& entry = *f.sampleFor (i).entry;
            const auto offset = pack.dataRegionOffset() + entry.dataOffset + (std::uint64_t) preloadFrames * 6;
            preadFully (pack.fileDescriptor(), buffer.data(), buffer.size(), offset);
            benchmark::DoNotOptimize (buffer.data());
        }
    state.SetItemsProcessed (state.iterations() * slotCount);
}
BENCHMARK (BM_PreadOfTheFilledBytes)->Unit (benchmark::kMillisecond)->UseRealTime();

// 512-frame runs of one channel's head, as a voice starts, across all samples.
void BM_HeadReads (benchmark::State& state)
{
    auto& f = fixture();
    float out[readFrames];
    int start = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < slotCount; ++i)
        {
            const auto& sample = f.sampleFor (i);
            SampleData::readHead (sample.channels[(std::size_t) (i & 1)], start, readFrames, out);
            benchmark::DoNotOptimize (out);
        }
        start = (start + readFrames) % (preloadFrames - readFrames);
    }
    state.SetItemsProcessed (state.iterations() * slotCount);
}
BENCHMARK (BM_HeadReads);

// The stored bytes of the same frames, read with plain positioned reads.
void BM_PreadOfTheHeadBytes (benchmark::State& state)
{
    auto& f = fixture();
    const auto& pack = *f.samples.front()->pack;
    std::uint8_t buffer[readFrames * 6];
    int start = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < slotCount; ++i)
        {
            const auto& entry = *f.sampleFor (i).entry;
            preadFully (pack.fileDescriptor(), buffer, sizeof buffer,
                        pack.dataRegionOffset() + entry.dataOffset + (std::uint64_t) start * 6);
            benchmark::DoNotOptimize (buffer);
        }
        start = (start + readFrames) % (preloadFrames - readFrames);
    }
    state.SetItemsProcessed (state.iterations() * slotCount);
}
BENCHMARK (BM_PreadOfTheHeadBytes);
} // namespace

BENCHMARK_MAIN();
