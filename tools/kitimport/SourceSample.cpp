// Reading Hydrogen's sample files through JUCE's WAV, AIFF and FLAC readers.
#include "tools/kitimport/SourceSample.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <stdexcept>

namespace halvek::tools::kitimport
{
namespace
{
// Opens a sample file, checks its format against the limits here and, for a full read, turns
// JUCE's 32-bit buffers into integers at their stored width or into floats. Both public functions
// go through openReader and then formatOf, so probing and reading refuse the same formats with the
// same text. The order matters in readSample: the checked channel count, bit width and length size
// its buffers and set its shift.
[[noreturn]] void fail (const std::filesystem::path& path, const std::string& problem)
{
    throw std::runtime_error (path.string() + ": " + problem);
}

std::unique_ptr<juce::AudioFormatReader> openReader (const std::filesystem::path& path)
{
    // With an error code the check gives false for a missing path or a folder instead of throwing
    // its own exception, so the text stays "cannot open".
    std::error_code error;
    if (!std::filesystem::is_regular_file (path, error))
        fail (path, "cannot open");
    // The formats Hydrogen's kits use, and no others.
    juce::AudioFormatManager formats;
    // The manager takes ownership of these raw pointers.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    // By content, not by name: kits hold AIFF files named ".wav".
    auto stream = juce::File (path.string()).createInputStream();
    if (stream == nullptr)
        fail (path, "cannot open");
    // The reader takes over the stream, so it stays usable after the local format manager is gone.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        fail (path, "not a WAV, AIFF or FLAC file");
    return reader;
}

SourceFormat formatOf (const std::filesystem::path& path, const juce::AudioFormatReader& reader)
{
    SourceFormat format;
    format.rate = reader.sampleRate;
    format.channels = (int)reader.numChannels;
    format.bits = (int)reader.bitsPerSample;
    format.isFloat = reader.usesFloatingPointData;
    format.frames = reader.lengthInSamples;
    if (format.channels < 1)
        fail (path, "no audio");
    if (format.channels > 2)
        fail (path, std::to_string (format.channels) + " channels (at most 2)");
    // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
    if (!(format.rate >= 1000.0 && format.rate <= 768000.0))
        fail (path, "sample rate outside 1,000 to 768,000 Hz");
    // readSample shifts by 32 minus this width, so the integer widths let through here keep that
    // shift between 0 and 24.
    if (format.isFloat ? format.bits < 32
                       : (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32))
        fail (path, "unsupported sample format");
    if (format.frames <= 0)
        fail (path, "no audio");
    // At 44,100 Hz the limit is 13,230,000 frames. The second test keeps the count within an int,
    // which the read call needs; at 300 s even 768,000 Hz stays below it.
    if ((double)format.frames > maxSampleSeconds * format.rate || format.frames > 0x7fffffff)
        fail (path, "longer than " + std::to_string ((int)maxSampleSeconds) + " s");
    return format;
}
} // namespace

SourceFormat probeSample (const std::filesystem::path& path)
{
    const auto reader = openReader (path);
    return formatOf (path, *reader);
}

SourceSample readSample (const std::filesystem::path& path)
{
    const auto reader = openReader (path);
    SourceSample sample;
    sample.format = formatOf (path, *reader);
    const auto& f = sample.format;
    const auto frames = (std::size_t)f.frames;
    // JUCE hands integer samples left-aligned in 32 bits, and floating-point samples as the bits of
    // floats, through the same integer read.
    std::vector<std::vector<int>> raw ((std::size_t)f.channels, std::vector<int> (frames));
    // These point into raw, whose vectors must not be resized before the read is done.
    std::vector<int*> pointers;
    for (auto& channel : raw)
        pointers.push_back (channel.data());
    if (!reader->read (pointers.data(), f.channels, 0, (int)frames, false))
        fail (path, "cannot read");
    if (f.isFloat)
        for (const auto& channel : raw)
        {
            std::vector<float> values (frames);
            // The bits are copied, not converted: the integer 0x3f800000 has to become 1.0f, where
            // a cast would give 1065353216.
            std::memcpy (values.data(), channel.data(), frames * sizeof (float));
            sample.floats.push_back (std::move (values));
        }
    else
        for (const auto& channel : raw)
        {
            std::vector<std::int32_t> values (frames);
            // A 16-bit sample of -2 arrives as 0xfffe0000; shifting right by 16 keeps the sign and
            // gives -2 again. For 32 bits the shift is 0.
            const int shift = 32 - f.bits;
            for (std::size_t i = 0; i < frames; ++i)
                values[i] = channel[i] >> shift;
            sample.integers.push_back (std::move (values));
        }
    return sample;
}
} // namespace halvek::tools::kitimport
