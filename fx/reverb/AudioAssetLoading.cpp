// Audio assets through JUCE's readers on Debian's codecs, converted by the polyphase resampler at
// 140 dB / 5 % with its filter delay removed.
#include "fx/reverb/AudioAssetLoading.h"

#include "fx/reverb/IrSet.h"
#include "fx/reverb/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvek::fx
{
namespace
{
constexpr double lowestRate = 1000.0;
constexpr double highestRate = 768000.0;
constexpr int maxChannels = 4;
constexpr int chunk = 4096;
constexpr juce::int64 largestJuceFrameBytes = 480 * 3 * 4;
// FLAC and Ogg Vorbis impulse responses hold a few samples per byte; exact silence compresses far
// better, but a response is not silence.
constexpr juce::int64 maxSamplesPerCompressedByte = 64;

juce::AudioFormatManager& formats()
{
    // Made once, thread safe, destroyed at exit; reading through it keeps no shared state.
    static const std::unique_ptr<juce::AudioFormatManager> manager = []
    {
        auto m = std::make_unique<juce::AudioFormatManager>();
        m->registerFormat (new juce::WavAudioFormat(), true);
        m->registerFormat (new juce::AiffAudioFormat(), false);
        m->registerFormat (new juce::FlacAudioFormat(), false);
        m->registerFormat (new juce::OggVorbisAudioFormat(), false);
        return m;
    }();
    return *manager;
}

// Whether the bytes hold a WAV format chunk of the extensible kind declaring more than 64 channels.
// JUCE's reader turns such a count into speaker numbers past the end of its channel enumeration
// (undefined behaviour) while it parses the header, so these files are refused before it sees
// them. Every "fmt " in the bytes is looked at, a superset of the chunks any parse reaches.
bool declaresOversizedWavLayout (const juce::MemoryBlock& bytes)
{
    constexpr int extensible = 0xfffe, mostChannels = 64;
    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto* data = reinterpret_cast<const std::uint8_t*> (text.data());
    for (auto at = text.find ("fmt "); at != std::string_view::npos && at + 12 <= text.size();
         at = text.find ("fmt ", at + 1))
    {
        const int format = data[at + 8] | data[at + 9] << 8;
        const int channels = data[at + 10] | data[at + 11] << 8;
        if (format == extensible && channels > mostChannels)
            return true;
    }
    return false;
}

// Whether `reader` reads uncompressed frames (WAV or AIFF), whose bytes bound their count.
bool readsStoredFrames (const juce::AudioFormatReader& reader)
{
    auto& manager = formats();
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
    {
        auto* format = manager.getKnownFormat (i);
        if (format->getFormatName() == reader.getFormatName())
            return dynamic_cast<juce::WavAudioFormat*> (format) != nullptr ||
                   dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr;
    }
    return false;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> readerForAudioBytes (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() == 0 || declaresOversizedWavLayout (bytes))
        return nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats().createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
    if (reader == nullptr)
        return nullptr;
    const double rate = reader->sampleRate;
    if (!(rate >= lowestRate && rate <= highestRate) || reader->lengthInSamples <= 0 ||
        reader->numChannels < 1)
        return nullptr;
    // An uncompressed file holds no more frames than its bytes can: a header claiming more would
    // have the decode convert up to 20 s of silence past the data.
    if (readsStoredFrames (*reader))
    {
        // JUCE's WAV and AIFF readers read whole frames through a buffer of 5,760 bytes: a frame
        // larger than that (a forged sample size, or thousands of channels) makes them read no
        // frame per pass, for ever, and sizes other than these four they do not read correctly.
        // The reader has only parsed the header so far.
        const auto bits = reader->bitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return nullptr;
        const auto frameBytes = (juce::int64)reader->numChannels * (juce::int64) (bits / 8);
        if (frameBytes <= 0 || frameBytes > largestJuceFrameBytes)
            return nullptr;
        reader->lengthInSamples = std::min (reader->lengthInSamples, (juce::int64)bytes.getSize() / frameBytes);
        if (reader->lengthInSamples <= 0)
            return nullptr;
    }
    return reader;
}

void resampleAsset (const juce::AudioBuffer<float>& source, int used, AudioChannels& destination,
                    double fileRate, double sampleRate)
{
    Resampler converter;
    if (!converter.prepare (chunk, used, Resampler::Phase::linear, 0, fileRate, sampleRate, {140.0f, 5.0f}))
        return;
    const int length = source.getNumSamples();
    const auto latency = (std::int64_t)std::llround (converter.latency());
    const auto expected = (std::int64_t)std::llround ((double)length * sampleRate / fileRate);
    const std::int64_t total =
        length + (std::int64_t)std::ceil ((double)(latency + 64) * fileRate / sampleRate);

    juce::AudioBuffer<float> input (used, chunk);
    juce::AudioBuffer<float> output (used, converter.maxOutputSamples (chunk));
    AudioChannels collected ((std::size_t)used);
    for (auto& c : collected)
        c.reserve ((std::size_t) (expected + latency + 128));
    for (std::int64_t offset = 0; offset < total; offset += chunk)
    {
        const int n = (int)std::min<std::int64_t> (chunk, total - offset);
        input.clear();
        const int fromFile = (int)std::clamp<std::int64_t> (length - offset, 0, n);
        for (int c = 0; c < used; ++c)
            if (fromFile > 0)
                input.copyFrom (c, 0, source, c, (int)offset, fromFile);
        const int written =
            converter.process (input.getArrayOfReadPointers(), n, output.getArrayOfWritePointers());
        for (int c = 0; c < used; ++c)
            collected[(std::size_t)c].insert (collected[(std::size_t)c].end(), output.getReadPointer (c),
                                              output.getReadPointer (c) + written);
    }
    for (int c = 0; c < used; ++c)
    {
        const auto& all = collected[(std::size_t)c];
        const auto start = std::min<std::size_t> (all.size(), (std::size_t)latency);
        const auto count =
            std::min<std::size_t> (all.size() - start, (std::size_t)std::max<std::int64_t> (0, expected));
        destination[(std::size_t)c].assign (all.begin() + (std::ptrdiff_t)start,
                                            all.begin() + (std::ptrdiff_t) (start + count));
    }
}

std::shared_ptr<const AudioAsset> loadAudioAsset (const juce::MemoryBlock& bytes, double sampleRate)
{
    auto reader = readerForAudioBytes (bytes);
    if (reader == nullptr)
        return nullptr;
    const double fileRate = reader->sampleRate;
    auto frames = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (fileRate * 20.0));
    // A compressed file's header may claim any length and rate: its decode (and the conversion
    // after it) is bounded by its size, at a ratio no real impulse response comes near.
    if (!readsStoredFrames (*reader))
        frames = std::min<juce::int64> (frames, (juce::int64)bytes.getSize() * maxSamplesPerCompressedByte /
                                                    (juce::int64)reader->numChannels);
    const auto length = (int)frames;
    if (length <= 0)
        return nullptr;
    const int used = (int)std::min<unsigned int> (reader->numChannels, (unsigned int)maxChannels);

    // Only the used channels are read, so a file with many channels cannot size the buffer.
    juce::AudioBuffer<float> buffer (used, length);
    buffer.clear();
    reader->read (&buffer, 0, length, 0, true, used > 1);
    reader.reset();

    auto asset = std::make_shared<AudioAsset>();
    auto& channels = asset->channels;
    channels.resize ((std::size_t)used);
    for (int c = 0; c < used; ++c)
        channels[(std::size_t)c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    if (std::fabs (fileRate - sampleRate) >= 0.5)
    {
        asset->sourceRate = fileRate;
        asset->sourceEnergy = IrSet::loudestEnergy (channels);
        // A rate pair the converter refuses leaves the channels empty.
        channels.assign ((std::size_t)used, {});
        resampleAsset (buffer, used, channels, fileRate, sampleRate);
    }
    return asset;
}

std::shared_ptr<const AudioChannels> loadAudioChannels (const juce::MemoryBlock& bytes, double sampleRate)
{
    auto asset = loadAudioAsset (bytes, sampleRate);
    return asset != nullptr ? std::shared_ptr<const AudioChannels> (asset, &asset->channels) : nullptr;
}
} // namespace halvek::fx
