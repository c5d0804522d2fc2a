// Reading one stem at a changed pitch for the natural pitch method: the high band read directly
// at the pitched speed, the low band read from a low-passed, decimated copy by a second head that
// stays near its target through crossfaded splices of whole pitch periods.
#pragma once

#include "sampler/engine/SincTable.h"
#include "sampler/samples/SampleData.h"
#include "sampler/samples/Streamer.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace halvek::sampler
{
struct SpliceCounters
{
    std::atomic<std::int64_t> missingSpliced{0}, missingDirect{0}, failedSearches{0};
};

class SpliceReader;

// A zero-phase low-pass of the source, decimated, kept ahead of one read head.
struct AnalysisRing
{
    static constexpr int block = 512;
    static constexpr int rawFrames = 4096;
    static constexpr int maxDecimated = 8192;

    std::array<std::array<double, 5>, 2> sections{}; // b0 b1 b2 a1 a2 of two low-pass sections
    std::array<std::array<double, 2>, 2> forwardState{};
    std::int32_t decimation = 1, lookAhead = 256, size = 4096;
    // Written before they are read (see fill and holds), so left without an initialiser: a reader
    // made in zero pages keeps them off the resident memory until it plays.
    std::array<double, rawFrames> raw;
    std::array<float, maxDecimated> decimated;
    std::int64_t start = 0, filled = 0, forwarded = 0, written = 0;

    void reset (std::int64_t from) noexcept;
    bool holds (std::int64_t index) const noexcept;
    float at (std::int64_t index) const noexcept
    {
        return index < 0 ? 0.0f : decimated[(std::size_t) (index % size)];
    }
    void forward (SpliceReader& reader, int channel, std::int64_t upTo) noexcept;
    // Filters blocks up to `upTo` from what the source has delivered through `slot` (waiting for it
    // in an offline render, see SpliceReader::availableFor).
    void fill (SpliceReader& reader, int channel, std::int64_t upTo, const Streamer::Slot* slot) noexcept;
};

class SpliceReader
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int logCapacity = 512;

    struct LogEntry
    {
        std::int64_t frame = 0;
        double lag = 0.0;
    };

    // Set up at voice start: positions, speeds, period, fade and the analysis filter. Writes every
    // member that render() reads before writing it, so a reader of all zero bytes (the stream
    // pool's, never made) set up here plays as a default-made one.
    void setup (const SampleData* sample, const SincTable* table, Streamer* streamer, Streamer::Slot* direct,
                Streamer::Slot* spliced, double speed, double period, int fadeLength, int decimation,
                double lowPassHz, SpliceCounters* counters) noexcept;

    // Renders n frames into out[c] (c below the sample's channels, at most 2); `work` holds per
    // channel the source frames the direct head spans plus the taps. Answers the frames produced.
    int render (float* const* out, int n, float* work, int workFloats) noexcept;

    // Copies source frames [first, first + count) of a channel: head, then stream, zero outside.
    void readSource (int channel, std::int64_t first, int count, float* destination) noexcept;
    // The same through a given stream slot: each head's frames come through its own slot.
    void readSource (int channel, std::int64_t first, int count, float* destination,
                     Streamer::Slot* slot) noexcept;

    // Frames of the source available now (head length, what the stream delivered, or unlimited).
    std::int64_t available (const Streamer::Slot* slot) const noexcept;
    // The same after waiting, when the streamer waits for short reads (an offline render), until the
    // slot holds `wanted` frames or as many as it can: the analysis then never depends on how far
    // the streaming thread has got.
    std::int64_t availableFor (const Streamer::Slot* slot, std::int64_t wanted) const noexcept;

    void trySplice() noexcept;
    // The lag (source frames) of the best period-aligned splice near `wanted`, or false.
    bool findSplice (double position, double wanted, double& lag) noexcept;

    const SampleData* sample = nullptr;
    SpliceCounters* counters = nullptr;
    // Default-made (not value-made): each ring's own initialisers, its large arrays left as they are.
    std::array<AnalysisRing, maxChannels> ringA, ringB;
    const SincTable* fixedTable = nullptr;
    Streamer* streamer = nullptr;
    Streamer::Slot* slotA = nullptr; // spliced head and ring B
    Streamer::Slot* slotB = nullptr; // direct head and ring A
    double targetSpeed = 1.0, targetBlend = 0.0;
    double nextOffset = 0.0;
    std::int32_t fadeLength = 64, fadeRemaining = 0;
    std::int32_t replayIndex = 0;
    std::int64_t nextCheck = 0;
    double startSpeedA = 1.0, endSpeedA = 1.0, startSpeedB = 1.0, endSpeedB = 1.0;
    double glideStart = 0.0, glideLength = 1.0;
    std::int64_t glideEnd = 0;
    double period = 0.0;
    double offset = 0.0;
    double posA = 0.0, posB = 0.0;
    std::int64_t outputFrames = 0;
    std::int32_t spliceCount = 0;
    std::uint8_t logInUse = 0, recording = 0;
    std::array<LogEntry, logCapacity> log; // entries below logCount only
    std::int32_t logCount = 0;
    std::int64_t missingSpliced = 0, missingDirect = 0; // of this call, channel 0

private:
    float lowAt (const AnalysisRing& ring, double position, bool& missing) const noexcept;
    double target() const noexcept;
};
} // namespace halvek::sampler
