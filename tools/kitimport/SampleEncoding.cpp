// FLAC and PCM float blocks of one take, with their peaks and stamps.
#include "tools/kitimport/SampleEncoding.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace halvek::tools::kitimport
{
namespace
{
// Lets unique_ptr release the encoder on every way out of flacBlocks, including its throws.
struct EncoderDeleter
{
    void operator() (FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete (encoder); }
};

// Each entry is one encoded FLAC frame, which becomes one block of the sample.
struct FrameSink
{
    std::vector<std::vector<std::uint8_t>> frames;
};

FLAC__StreamEncoderWriteStatus collectFrame (const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                             size_t bytes, uint32_t samples, uint32_t, void* client)
{
    // The stream header arrives with no samples; each frame arrives whole in one call.
    if (samples > 0)
        static_cast<FrameSink*> (client)->frames.emplace_back (buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// FNV-1a, for the entry's content stamp.
std::uint64_t hashBytes (std::uint64_t hash, const std::uint8_t* bytes, std::size_t size)
{
    // The running hash is passed in and returned, so hashing block after block gives the same
    // result as hashing all the bytes at once.
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// The gain of frame i of the take: the fade-in of its pre-roll, then 1.
struct FadeIn
{
    std::size_t frames;
    // Neither 0 nor 1 occurs within the ramp: for three frames the gains are 0.25, 0.5 and 0.75,
    // then 1 from the fourth on.
    double at (std::size_t i) const { return i < frames ? (double)(i + 1) / (double)(frames + 1) : 1.0; }
};

// The integer frames of the take from `first` at `bits`, interleaved: channel c takes source
// channel min(c, channels - 1), scaled by its pan gain when the gains differ.
std::vector<FLAC__int32> integerFrames (const SourceSample& source, std::size_t first, const TakeShape& shape,
                                        int bits, const FadeIn& fade)
{
    const auto& in = source.integers;
    const auto frames = in.front().size() - first;
    // Widens a narrower source to the output depth: 8 bits to 16 shifts by 8. It must not be
    // negative, which encodeSample ensures by never choosing fewer bits than the source has.
    const int shift = bits - source.format.bits;
    // Equal gains leave the samples as they are, so a level common to both sides is not applied
    // here.
    const bool panned = shape.leftGain != shape.rightGain;
    const double top = std::ldexp (1.0, bits - 1);
    std::vector<FLAC__int32> out (frames * (std::size_t)shape.channels);
    for (int c = 0; c < shape.channels; ++c)
    {
        // A mono source feeds both output channels, each of which can then take its own pan gain.
        const auto& channel = in[(std::size_t)std::min (c, (int)in.size() - 1)];
        const double gain = panned ? (c == 0 ? shape.leftGain : shape.rightGain) : 1.0;
        for (std::size_t i = 0; i < frames; ++i)
        {
            const std::int64_t wide = (std::int64_t)channel[first + i] << shift;
            const double g = gain * fade.at (i);
            // At a gain of exactly 1 the integers pass through untouched, which keeps the take
            // lossless. Otherwise the result is rounded and held within the depth's range, -32768
            // to 32767 for 16 bits.
            out[i * (std::size_t)shape.channels + (std::size_t)c] =
                g != 1.0 ? (FLAC__int32)std::clamp (std::round ((double)wide * g), -top, top - 1.0)
                         : (FLAC__int32)wide;
        }
    }
    return out;
}

// The loudest channel at frame i, in the source's own units: integers are not scaled to 1. That is
// enough for takeStart, which compares values of one source only. NaN and infinity count as
// silence, so they cannot become the peak.
double magnitude (const SourceSample& source, std::size_t i)
{
    double m = 0.0;
    if (source.format.isFloat)
        for (const auto& channel : source.floats)
            m = std::max (m, std::isfinite (channel[i]) ? std::abs ((double)channel[i]) : 0.0);
    else
        for (const auto& channel : source.integers)
            m = std::max (m, std::abs ((double)channel[i]));
    return m;
}

std::vector<std::vector<std::uint8_t>> flacBlocks (const std::string& name,
                                                   const std::vector<FLAC__int32>& interleaved, int channels,
                                                   int bits, double rate)
{
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder (FLAC__stream_encoder_new());
    if (encoder == nullptr)
        throw std::runtime_error (name + ": the FLAC encoder could not be made");
    FLAC__stream_encoder_set_channels (encoder.get(), (uint32_t)channels);
    FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (uint32_t)bits);
    FLAC__stream_encoder_set_sample_rate (encoder.get(), (uint32_t)std::lround (rate));
    // One FLAC frame must hold exactly one block, as the blocks are taken straight from the
    // encoder's frames. These settings only take effect before the stream is initialised.
    FLAC__stream_encoder_set_blocksize (encoder.get(), (uint32_t)framesPerBlock);
    FLAC__stream_encoder_set_streamable_subset (encoder.get(), false);
    FLAC__stream_encoder_set_compression_level (encoder.get(), 5);
    FrameSink sink;
    // Without seek, tell and metadata callbacks the encoder never goes back to update its stream
    // header, which is not kept anyway.
    if (FLAC__stream_encoder_init_stream (encoder.get(), collectFrame, nullptr, nullptr, nullptr, &sink) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error (name + ": the FLAC encoder refused the format");
    const auto frames = interleaved.size() / (std::size_t)channels;
    // The encoder takes the frames in runs, so that a long sample needs no second copy.
    for (std::size_t at = 0; at < frames;)
    {
        // At most 65536 frames go in at a time: 150000 frames are passed as 65536, 65536 and
        // 18928.
        const auto run = std::min<std::size_t> (frames - at, 1u << 16);
        if (!FLAC__stream_encoder_process_interleaved (
                encoder.get(), interleaved.data() + at * (std::size_t)channels, (uint32_t)run))
            throw std::runtime_error (name + ": FLAC encoding failed");
        at += run;
    }
    // Finishing flushes the last, usually shorter frame into the sink, so the frames may be taken
    // only after it.
    if (!FLAC__stream_encoder_finish (encoder.get()))
        throw std::runtime_error (name + ": FLAC encoding failed");
    return std::move (sink.frames);
}
} // namespace

// Finds the peak of the whole take first, then the first frame louder than the set fraction of it,
// and steps back by the pre-roll. With an attack at frame 1000 and a pre-roll of 200 frames the
// take starts at 800; with an attack at 150 it starts at 0. A silent take is kept from its first
// frame.
std::int64_t takeStart (const SourceSample& source)
{
    const auto frames = (std::size_t)source.format.frames;
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max (peak, magnitude (source, i));
    if (peak <= 0.0)
        return 0;
    std::size_t first = 0;
    while (first < frames && magnitude (source, first) <= peak * attackThreshold)
        ++first;
    const auto preRoll = (std::size_t)std::lround (preRollSeconds * source.format.rate);
    return (std::int64_t) (first > preRoll ? first - preRoll : 0);
}

EncodedSample encodeSample (const std::string& name, const SourceSample& source, const TakeShape& shape)
{
    const auto& format = source.format;
    // Everything before this frame is dropped, and the frame count, blocks and peaks below all
    // count from it.
    const auto first = (std::size_t)takeStart (source);
    // Only a take cut into its noise needs the fade: one that starts at its first frame keeps it.
    const FadeIn fade{first > 0 ? (std::size_t)std::lround (preRollSeconds * format.rate) : 0};
    EncodedSample encoded;
    auto& e = encoded.fields;
    e.name = name;
    e.channels = (std::uint8_t)shape.channels;
    e.rate = format.rate;
    const auto frames = (std::size_t)format.frames - first;
    e.frames = (std::uint32_t)frames;
    e.framesPerBlock = framesPerBlock;
    // Rounds up, so one frame more than a full block makes a second block.
    e.blockCount = (std::uint32_t) ((frames + framesPerBlock - 1) / framesPerBlock);
    const auto channels = (std::size_t)shape.channels;

    std::vector<float> peaks (e.blockCount, 0.0f);
    if (format.isFloat)
    {
        // Float sources are stored as plain interleaved floats, since the FLAC path takes integers
        // only.
        e.codec = 0;
        e.bits = 32;
        e.floatFlag = 1;
        const bool panned = shape.leftGain != shape.rightGain;
        for (std::size_t block = 0; block < e.blockCount; ++block)
        {
            // The last block holds only the frames that remain and is not padded.
            const auto count = std::min<std::size_t> (framesPerBlock, frames - block * framesPerBlock);
            std::vector<std::uint8_t> bytes (count * channels * sizeof (float));
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t c = 0; c < channels; ++c)
                {
                    // The same channel and pan rules as in integerFrames: the last source channel
                    // fills any output channels beyond it.
                    const auto& in = source.floats[std::min (c, source.floats.size() - 1)];
                    const float gain = panned ? (c == 0 ? shape.leftGain : shape.rightGain) : 1.0f;
                    const float value = in[first + block * framesPerBlock + i] * gain *
                                        (float)fade.at (block * framesPerBlock + i);
                    // Copied bytewise because the buffer is made of bytes, not floats. A NaN or
                    // infinity is stored as it is but left out of the peak, which stays finite.
                    std::memcpy (bytes.data() + (i * channels + c) * sizeof (float), &value, sizeof value);
                    if (std::isfinite (value))
                        peaks[block] = std::max (peaks[block], std::abs (value));
                }
            encoded.blocks.push_back (std::move (bytes));
        }
    }
    else
    {
        e.codec = 1;
        // An 8-bit source is widened to 16 bits, while a 24-bit one stays at 24.
        e.bits = (std::uint8_t)std::max (16, format.bits);
        const auto interleaved = integerFrames (source, first, shape, e.bits, fade);
        // Brings peaks to the scale of the float path, with full scale at 1: at 16 bits the factor
        // is 1/32768, so -32768 gives 1.0 and 16384 gives 0.5.
        const double scale = std::ldexp (1.0, 1 - e.bits);
        for (std::size_t i = 0; i < interleaved.size(); ++i)
        {
            // Dividing by the channels gives the frame, and dividing that by the block length
            // gives its block.
            auto& peak = peaks[i / channels / framesPerBlock];
            peak = std::max (peak, (float)(std::abs ((double)interleaved[i]) * scale));
        }
        encoded.blocks = flacBlocks (name, interleaved, shape.channels, e.bits, format.rate);
        // Blocks, offsets and peaks are matched by index, so a different number of FLAC frames
        // would pair them wrongly.
        if (encoded.blocks.size() != e.blockCount)
            throw std::runtime_error (name + ": the FLAC encoder wrote " +
                                      std::to_string (encoded.blocks.size()) + " frames for " +
                                      std::to_string (e.blockCount) + " blocks");
    }

    std::uint64_t stamp = 0xcbf29ce484222325ull, length = 0;
    for (const auto& block : encoded.blocks)
    {
        // Offsets count from the start of this sample's data. The cast may drop high bits only
        // when the total exceeds 32 bits, and the check after the loop rejects such a sample.
        e.blockOffsets.push_back ((std::uint32_t)length);
        length += block.size();
        stamp = hashBytes (stamp, block.data(), block.size());
    }
    if (length > 0xffffffffull)
        throw std::runtime_error (name + ": larger than 4 GB");
    e.dataLength = length;
    e.blockPeaks = std::move (peaks);
    e.sizeStamp = length;
    // The stamp covers the encoded bytes and the frame count, not the name.
    // PackedKitWriter::packId builds the pack's id from these stamps, so any change to the
    // encoding or the trimming that alters the bytes also changes that id.
    e.contentStamp = stamp ^ (std::uint64_t)frames;
    return encoded;
}
} // namespace halvek::tools::kitimport
