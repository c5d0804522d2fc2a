// Loading WAV samples into heads, with the measure cache's fast path.
#include "sampler/samples/WavSampleLoading.h"

#include "core/memory/PopulatePages.h"
#include "sampler/samples/ConvertSamples.h"
#include "sampler/samples/PcmConversion.h"
#include "sampler/samples/PositionedRead.h"
#include "sampler/samples/Stored24Scan.h"
#include "sampler/samples/WavReader.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unistd.h>

namespace halvek::sampler
{
namespace
{
constexpr int runFrames = 4096; // frames converted at a time when a whole file is scanned
constexpr std::size_t keptFileBytes = 64u << 20; // a larger file's buffer is freed after its load

int headFrames (const SampleLoadSettings& settings, int frames)
{
    return settings.preloadFrames > 0 && settings.preloadFrames < frames ? settings.preloadFrames : frames;
}

// A loading thread's buffers, kept from one file to the next: the stored bytes of a whole file
// and converted frames. Neither is cleared before it is overwritten, and its pages stay mapped.
struct LoadScratch
{
    WavReader::FileBytes file;
    std::vector<float> frames;

    float* floats (std::size_t count)
    {
        if (frames.size() < count)
            frames.resize (count);
        return frames.data();
    }
};

LoadScratch& loadScratch()
{
    thread_local LoadScratch scratch;
    return scratch;
}

// trimmedFrames of 24-bit PCM, in integers: a sample's float value is its integer times 2^-23
// exactly, so |x| > threshold holds exactly when the integer magnitude exceeds threshold x 2^23
// (also exact), that is, its whole part.
int trimmedFrames24 (const std::uint8_t* stored, int frames, int channels, float trimDb)
{
    const int count = frames * channels;
    const float peak = (float) largestMagnitude24 (stored, 3, count) * stored24Unit;
    const float threshold = peak * std::pow (10.0f, -trimDb / 20.0f);
    const int last = lastAbove24 (stored, count, (std::int32_t) std::floor (threshold / stored24Unit));
    return last < 0 ? 1 : last / channels + 1;
}

// Frames up to and including the last one louder than `trimDb` below the peak, at least 1;
// computed on the stored frames a run at a time (`run` holds runFrames floats per channel).
int trimmedFrames (const std::uint8_t* stored, int frames, int channels, int bits, bool isFloat, float trimDb,
                   float* run)
{
    if (channels <= 0)
        return 0;
    if (trimDb <= 0.0f || frames == 0)
        return frames;
    if (bits == 24 && ! isFloat)
        return trimmedFrames24 (stored, frames, channels, trimDb);
    const auto frameBytes = (std::size_t) channels * (std::size_t) bits / 8;
    std::vector<float*> outputs;
    for (int c = 0; c < channels; ++c)
        outputs.push_back (run + (std::size_t) c * runFrames);
    float peak = 0.0f;
    for (int from = 0; from < frames; from += runFrames)
    {
        const int n = std::min (runFrames, frames - from);
        deinterleavePcm (stored + (std::size_t) from * frameBytes, n, channels, bits, isFloat, outputs.data(), channels);
        for (const float* x : outputs)
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (x[i]));
    }
    const float threshold = peak * std::pow (10.0f, -trimDb / 20.0f);
    for (int end = frames; end > 0;)
    {
        const int n = std::min (runFrames, end);
        end -= n;
        deinterleavePcm (stored + (std::size_t) end * frameBytes, n, channels, bits, isFloat, outputs.data(), channels);
        int last = -1;
        for (const float* x : outputs)
            for (int i = n - 1; i > last; --i)
                if (std::abs (x[i]) > threshold)
                {
                    last = i;
                    break;
                }
        if (last >= 0)
            return end + last + 1;
    }
    return 1;
}

// Converts the first `n` stored frames of every channel into heads of the storage format, kept
// in a slice of the process's WAV head arenas. 24-bit files into 24-bit heads (the common case)
// convert straight from the stored bytes; other formats through floats.
void storeHeads (SampleData& sample, const std::uint8_t* stored, int n, int storageFormat, LoadScratch& scratch)
{
    const auto channels = (int) sample.channelCount;
    const auto stride = roundUpTo64 ((std::uint64_t) n * (std::uint64_t) bytesPerStoredSample (storageFormat));
    const auto slice = carveWavHead (stride * (std::uint64_t) channels);
    sample.head = slice.arena;
    sample.channels.resize ((std::size_t) channels);
    if (storageFormat == SampleData::int24Format && sample.bits == 24 && ! sample.floatFlag)
    {
        for (int c = 0; c < channels; ++c)
            convertStored24 (sample.channels[(std::size_t) c], stored + 3 * c, 3 * channels, n,
                             slice.bytes + (std::size_t) c * stride);
        return;
    }
    float* floats = scratch.floats ((std::size_t) n * (std::size_t) channels);
    std::vector<float*> outputs;
    for (int c = 0; c < channels; ++c)
        outputs.push_back (floats + (std::size_t) c * (std::size_t) n);
    deinterleavePcm (stored, n, channels, (int) sample.bits, sample.floatFlag, outputs.data(), channels);
    for (int c = 0; c < channels; ++c)
        convertSamples (sample.channels[(std::size_t) c], outputs[(std::size_t) c], n, storageFormat,
                        slice.bytes + (std::size_t) c * stride);
}
} // namespace

std::optional<drums::MeasureCache::Entry> currentCacheRecord (drums::MeasureCache* cache, const std::string& path,
                                                              const FileStamp& stamp)
{
    if (cache == nullptr)
        return std::nullopt;
    const std::lock_guard lock (cache->mutex);
    const auto it = cache->entries.find (path);
    if (it == cache->entries.end() || it->second.fileSize != stamp.size || it->second.modified != stamp.modified)
        return std::nullopt;
    return it->second;
}

std::shared_ptr<SampleData> readWavHead (const SampleLoadSettings& settings, const std::string& path,
                                         const drums::MeasureCache::Entry& f)
{
    const bool formatOk = (f.channels == 1 || f.channels == 2) && (f.bits == 16 || f.bits == 24 || f.bits == 32)
                       && (f.floatFlag == 0 || f.bits == 32) && f.frames >= 0 && f.dataOffset >= 0;
    if (! formatOk)
        return nullptr;
    const auto frameBytes = (std::uint64_t) f.channels * (std::uint64_t) f.bits / 8;
    if (f.fileSize < (std::uint64_t) f.frames * frameBytes || f.fileSize < (std::uint64_t) f.dataOffset)
        return nullptr;

    const int n = std::min (settings.preloadFrames, f.frames);
    auto& scratch = loadScratch();
    auto& bytes = scratch.file;
    const auto length = (std::size_t) n * frameBytes;
    if (length > bytes.capacity)
    {
        bytes.data = std::make_unique_for_overwrite<std::uint8_t[]> (length);
        bytes.capacity = length;
        populatePages (bytes.data.get(), length); // the read fills it whole
    }
    bytes.size = length;
    const int fd = openRegularFileDescriptor (path);
    if (fd < 0)
        return nullptr;
    const bool complete = preadExactly (fd, bytes.data.get(), length, (std::uint64_t) f.dataOffset);
    ::close (fd);
    if (! complete)
        return nullptr;

    auto sample = std::make_shared<SampleData>();
    sample->rate = f.rate;
    sample->frames = f.frames;
    sample->path = path;
    sample->dataOffset = (std::uint64_t) f.dataOffset;
    sample->channelCount = (std::uint32_t) f.channels;
    sample->bits = (std::uint32_t) f.bits;
    sample->floatFlag = f.floatFlag != 0;
    storeHeads (*sample, bytes.data.get(), n, settings.storageFormat, scratch);
    return sample;
}

std::shared_ptr<SampleData> loadWavSample (const SampleLoadSettings& settings, const std::string& path,
                                           std::optional<FileStamp> stamp)
{
    auto* cache = settings.measureCache;
    if (stamp && settings.preloadFrames > 0)
    {
        if (const auto facts = currentCacheRecord (cache, path, *stamp))
            if (auto sample = readWavHead (settings, path, *facts))
            {
                sample->stampA = stamp->size;
                sample->stampB = (std::uint64_t) stamp->modified;
                return sample;
            }
    }

    // The whole file is read once, into the thread's buffer; only the trim scan and the heads
    // convert its frames.
    std::string error;
    auto& scratch = loadScratch();
    const auto wav = WavReader::openStored (path, scratch.file, &error);
    if (! wav.ok)
        throw std::runtime_error (error);
    if (wav.channels > 2)
        throw std::runtime_error (path + ": " + std::to_string (wav.channels) + " channels (at most 2)");

    const std::uint8_t* stored = scratch.file.data.get() + wav.dataOffset;
    auto sample = std::make_shared<SampleData>();
    sample->rate = wav.rate;
    sample->frames = trimmedFrames (stored, (int) wav.frames, wav.channels, wav.bits, wav.floatFlag, settings.trimDb,
                                    scratch.floats ((std::size_t) runFrames * 2));
    sample->path = path;
    sample->dataOffset = (std::uint64_t) wav.dataOffset;
    sample->channelCount = (std::uint32_t) wav.channels;
    sample->bits = (std::uint32_t) wav.bits;
    sample->floatFlag = wav.floatFlag;
    storeHeads (*sample, stored, headFrames (settings, sample->frames), settings.storageFormat, scratch);
    if (scratch.file.capacity > keptFileBytes)
        scratch.file = {};

    if (cache != nullptr && stamp)
    {
        const std::lock_guard lock (cache->mutex);
        cache->entries[path] = { stamp->size,         stamp->modified, wav.rate,
                              sample->frames,      wav.channels,    wav.bits,
                              (std::uint8_t) wav.floatFlag, wav.dataOffset };
        cache->dirty = true;
    }
    if (stamp)
    {
        sample->stampA = stamp->size;
        sample->stampB = (std::uint64_t) stamp->modified;
    }
    return sample;
}
} // namespace halvek::sampler
