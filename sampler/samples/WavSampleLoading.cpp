// Loading WAV samples into heads, with the measure cache's fast path.
#include "sampler/samples/WavSampleLoading.h"

#include "sampler/samples/ConvertSamples.h"
#include "sampler/samples/PcmConversion.h"
#include "sampler/samples/PositionedRead.h"
#include "sampler/samples/WavReader.h"

#include <cmath>
#include <stdexcept>
#include <unistd.h>

namespace halvek::sampler
{
namespace
{
int headFrames (const SampleLoadSettings& settings, int frames)
{
    return settings.preloadFrames > 0 && settings.preloadFrames < frames ? settings.preloadFrames : frames;
}

// Frames up to and including the last one louder than `trimDb` below the peak, at least 1.
int trimmedFrames (const std::vector<std::vector<float>>& samples, float trimDb)
{
    if (samples.empty())
        return 0;
    const auto length = (int) samples.front().size();
    if (trimDb <= 0.0f || length == 0)
        return length;
    float peak = 0.0f;
    for (const auto& channel : samples)
        for (const auto v : channel)
            peak = std::max (peak, std::abs (v));
    const float threshold = peak * std::pow (10.0f, -trimDb / 20.0f);
    int last = -1;
    for (const auto& channel : samples)
        for (int i = (int) channel.size() - 1; i > last; --i)
            if (std::abs (channel[(std::size_t) i]) > threshold)
            {
                last = i;
                break;
            }
    return std::max (last + 1, 1);
}
} // namespace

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
    std::vector<std::uint8_t> bytes ((std::size_t) n * frameBytes);
    const int fd = openRegularFileDescriptor (path);
    if (fd < 0)
        return nullptr;
    const bool complete = preadExactly (fd, bytes.data(), bytes.size(), (std::uint64_t) f.dataOffset);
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
    std::vector<std::vector<float>> channels ((std::size_t) f.channels, std::vector<float> ((std::size_t) n));
    std::vector<float*> outputs;
    for (auto& c : channels)
        outputs.push_back (c.data());
    deinterleavePcm (bytes.data(), n, f.channels, f.bits, f.floatFlag != 0, outputs.data(), f.channels);
    sample->channels.resize (channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c)
        convertSamples (sample->channels[c], channels[c].data(), n, settings.storageFormat, nullptr);
    return sample;
}

std::shared_ptr<SampleData> loadWavSample (const SampleLoadSettings& settings, const std::string& path,
                                           std::optional<FileStamp> stamp)
{
    auto* cache = settings.measureCache;
    if (cache != nullptr && stamp && settings.preloadFrames > 0)
    {
        std::optional<drums::MeasureCache::Entry> facts;
        {
            const std::lock_guard lock (cache->mutex);
            if (const auto it = cache->entries.find (path);
                it != cache->entries.end() && it->second.fileSize == stamp->size && it->second.modified == stamp->modified)
                facts = it->second;
        }
        if (facts)
            if (auto sample = readWavHead (settings, path, *facts))
            {
                sample->stampA = stamp->size;
                sample->stampB = (std::uint64_t) stamp->modified;
                return sample;
            }
    }

    std::string error;
    const auto wav = WavReader::open (path, &error);
    if (! wav.ok)
        throw std::runtime_error (error);
    if (wav.channels > 2)
        throw std::runtime_error (path + ": " + std::to_string (wav.channels) + " channels (at most 2)");

    auto sample = std::make_shared<SampleData>();
    sample->rate = wav.rate;
    sample->frames = trimmedFrames (wav.samples, settings.trimDb);
    sample->path = path;
    sample->dataOffset = (std::uint64_t) wav.dataOffset;
    sample->channelCount = (std::uint32_t) wav.channels;
    sample->bits = (std::uint32_t) wav.bits;
    sample->floatFlag = wav.floatFlag;
    const int head = headFrames (settings, sample->frames);
    sample->channels.resize (wav.samples.size());
    for (std::size_t c = 0; c < wav.samples.size(); ++c)
        convertSamples (sample->channels[c], wav.samples[c].data(), head, settings.storageFormat, nullptr);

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
