// The sample pack writer used by tests, tools and benchmarks.
#include "sampler/samples/testing/PackWriter.h"

#include "sampler/samples/LittleEndian.h"

#include "kit/seal/PackHeaderSeal.h"
#include "kit/seal/SealCipher.h"
#include "kit/seal/SealEnvelope.h"

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace halvek::sampler::testing
{
namespace
{
// Turns float samples and optional named files into the bytes of one pack. Setters gather the
// input and bytes() lays it out: blocks are encoded into the data region, entries describing them
// become the index, and the header is filled in once the region sizes are known. The edit hooks
// change those descriptions and leave the encoded blocks alone, so a pack can be made to
// contradict its own content. With a key, the trailing tables are sealed before their lengths
// enter the header, and the rest is sealed in place at the end.
void putU16 (std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back ((std::uint8_t) v);
    out.push_back ((std::uint8_t) (v >> 8));
}
void putU32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) (v >> (8 * i)));
}
void putU64 (std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back ((std::uint8_t) (v >> (8 * i)));
}
// Copies the value's bytes in the host's order, which on a little-endian machine matches the
// low-byte-first integers above.
template <typename T>
void putBits (std::vector<std::uint8_t>& out, T value)
{
    std::uint8_t raw[sizeof (T)];
    std::memcpy (raw, &value, sizeof raw);
    out.insert (out.end(), raw, raw + sizeof raw);
}

// Interleaves the channels frame by frame: a stereo 24-bit block of 4096 frames takes 4096 x 6 =
// 24576 bytes. The caller keeps first + frames within the length of the channels.
std::vector<std::uint8_t> encodePcmBlock (const PackSample& s, int first, int frames)
{
    std::vector<std::uint8_t> out;
    for (int f = first; f < first + frames; ++f)
        for (const auto& channel : s.channels)
        {
            const float v = channel[(std::size_t) f];
            if (s.isFloat)
                putBits (out, v);
            else
            {
                // The unsigned shift takes the two's complement bytes from the low end: -0.5 at 16
                // bits is -16384, stored as 00 C0.
                const auto stored = toStoredInteger (v, s.bits);
                for (int b = 0; b < s.bits / 8; ++b)
                    out.push_back ((std::uint8_t) ((std::uint32_t) stored >> (8 * b)));
            }
        }
    return out;
}

// Collects encoder output with one element per FLAC frame, so that an element's index is its block
// number.
struct FlacSink
{
    std::vector<std::vector<std::uint8_t>> frames;
};

// libFLAC calls this during both processing and finishing, with `client` being the sink given at
// init. The bytes are copied because the buffer belongs to the encoder.
FLAC__StreamEncoderWriteStatus collectFrame (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                             uint32_t samples, uint32_t, void* client)
{
    // Metadata arrives with a sample count of 0; every frame arrives in one call.
    if (samples > 0)
        static_cast<FlacSink*> (client)->frames.emplace_back (buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
} // namespace

std::int32_t toStoredInteger (float value, int bits)
{
    // Full scale is 2^(bits - 1): at 16 bits 0.5 becomes 16384, while 1.0 scales to 32768 and is
    // clamped to 32767. Double precision keeps the limits exact even at 32 bits.
    const double full = std::ldexp (1.0, bits - 1);
    const double scaled = std::round ((double) value * full);
    // NaN would pass through the clamp, and converting it to an integer is undefined, so it is
    // stored as silence.
    if (std::isnan (scaled))
        return 0;
    return (std::int32_t) std::clamp (scaled, -full, full - 1);
}

// The envelope falls to 1/e after decaySeconds: at 0.2 s and 48000 Hz that is frame 9600, at about
// 0.37 of the peak. The phase of 0.5 makes the first sample about 0.48 of the peak instead of
// zero.
std::vector<float> decayingSine (int frames, double frequency, double rate, float peak, double decaySeconds)
{
    std::vector<float> out ((std::size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[(std::size_t) i] = (float) (peak * std::exp (-i / (decaySeconds * rate))
                                        * std::sin (2.0 * M_PI * frequency * i / rate + 0.5));
    return out;
}

// Returns bare frames without the stream's metadata. The first channel's length is used for all of
// them, so the others must be at least as long. Empty input gives no blocks, which agrees with a
// block count of 0 in bytes().
std::vector<std::vector<std::uint8_t>> encodeFlacFrames (const std::vector<std::vector<float>>& channels, int bits,
                                                         double rate, int framesPerBlock)
{
    FlacSink sink;
    if (channels.empty() || channels.front().empty())
        return {};
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, (uint32_t) channels.size());
    FLAC__stream_encoder_set_bits_per_sample (encoder, (uint32_t) bits);
    FLAC__stream_encoder_set_sample_rate (encoder, (uint32_t) rate);
    FLAC__stream_encoder_set_blocksize (encoder, (uint32_t) framesPerBlock);
    // The streamable subset limits the block size, to 4608 at 48 kHz for instance, and init would
    // refuse larger blocks.
    FLAC__stream_encoder_set_streamable_subset (encoder, false);
    FLAC__stream_encoder_set_compression_level (encoder, 5);
    if (FLAC__stream_encoder_init_stream (encoder, collectFrame, nullptr, nullptr, nullptr, &sink)
        != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        // The encoder is a raw handle, so it is released by hand before the throw, as it is after
        // encoding.
        FLAC__stream_encoder_delete (encoder);
        throw std::runtime_error ("flac encoder refused the format");
    }
    const auto frames = channels.front().size();
    std::vector<FLAC__int32> interleaved (frames * channels.size());
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels.size(); ++c)
            interleaved[f * channels.size() + c] = toStoredInteger (channels[c][f], bits);
    // Finishing flushes the last, possibly short block through the callback, so the sink is
    // complete only after it succeeds. The count passed is frames per channel, not interleaved
    // values.
    const bool ok = FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (uint32_t) frames)
                 && FLAC__stream_encoder_finish (encoder);
    FLAC__stream_encoder_delete (encoder);
    if (! ok)
        throw std::runtime_error ("flac encoding failed");
    return sink.frames;
}

// The version decides whether bytes() adds the files and parts tables, which need version 2 or
// higher.
PackWriter::PackWriter (std::uint32_t formatVersion) : version (formatVersion) {}

PackWriter& PackWriter::packId (const std::array<std::uint8_t, 16>& newId)
{
    id = newId;
    return *this;
}

// Having a key is what switches sealing on; without this call the pack is written plain.
PackWriter& PackWriter::sealWith (const ContentKey& contentKey)
{
    key = contentKey;
    return *this;
}

PackWriter& PackWriter::strings (std::string bytes)
{
    stringBytes = std::move (bytes);
    return *this;
}

// The order of calls is the order of the entries in the index and of their blocks in the data
// region.
PackWriter& PackWriter::add (PackSample sample)
{
    samples.push_back (std::move (sample));
    return *this;
}

PackWriter& PackWriter::addFile (std::string name, std::string bytes)
{
    files.emplace_back (std::move (name), std::move (bytes));
    return *this;
}

// Takes 66 bytes plus the name and 8 bytes per block: a four-letter name with 3 blocks gives 66 +
// 4 + 24 = 94. Both block lists are written at their own length with no count of their own, so a
// reader depends on blockCount, which a hook can make disagree.
std::vector<std::uint8_t> PackWriter::encodeEntry (const PackEntryFields& e)
{
    std::vector<std::uint8_t> out;
    putU16 (out, (std::uint16_t) e.name.size());
    out.insert (out.end(), e.name.begin(), e.name.end());
    out.push_back (e.codec);
    out.push_back (e.channels);
    out.push_back (e.bits);
    out.push_back (e.floatFlag);
    putBits (out, e.rate);
    putU32 (out, e.frames);
    putU32 (out, e.framesPerBlock);
    putU32 (out, e.blockCount);
    putU64 (out, e.dataOffset);
    for (const auto offset : e.blockOffsets)
        putU32 (out, offset);
    putU64 (out, e.dataLength);
    for (const auto peak : e.blockPeaks)
        putBits (out, peak);
    putU64 (out, e.sizeStamp);
    putU64 (out, e.reserved);
    putU64 (out, e.contentStamp);
    return out;
}

// Works on local copies of the entries and header, so what the hooks change does not stay in the
// writer.
std::vector<std::uint8_t> PackWriter::bytes() const
{
    // Data region: every entry's blocks one after another.
    std::vector<std::uint8_t> data;
    std::vector<PackEntryFields> fields;
    for (const auto& s : samples)
    {
        PackEntryFields e;
        e.name = s.name;
        e.codec = (std::uint8_t) s.codec;
        e.channels = (std::uint8_t) s.channels.size();
        e.bits = (std::uint8_t) s.bits;
        e.floatFlag = s.isFloat ? 1 : 0;
        e.rate = s.rate;
        const int frames = s.channels.empty() ? 0 : (int) s.channels.front().size();
        e.frames = (std::uint32_t) frames;
        e.framesPerBlock = (std::uint32_t) s.framesPerBlock;
        // Rounds up: 10000 frames in blocks of 4096 give 3 blocks, the last with 1808 frames. No
        // frames give 0. framesPerBlock must be positive.
        e.blockCount = (std::uint32_t) ((frames + s.framesPerBlock - 1) / s.framesPerBlock);
        // Relative to the start of the data region, not of the file.
        e.dataOffset = data.size();
        std::vector<std::vector<std::uint8_t>> blocks;
        if (s.codec == PackCodec::flac)
            blocks = encodeFlacFrames (s.channels, s.bits, s.rate, s.framesPerBlock);
        else
            for (int first = 0; first < frames; first += s.framesPerBlock)
                blocks.push_back (encodePcmBlock (s, first, std::min (s.framesPerBlock, frames - first)));
        // Offsets and peaks are matched to blocks by index, so an encoder that split the audio
        // differently would make the entry wrong.
        if (blocks.size() != e.blockCount)
            throw std::runtime_error ("pack writer: block count mismatch for " + s.name);
        std::uint64_t sum = 0;
        for (std::size_t k = 0; k < blocks.size(); ++k)
        {
            // Counted from the entry's own data: 16-bit mono PCM blocks of 4096 frames start at 0,
            // 8192 and 16384.
            e.blockOffsets.push_back ((std::uint32_t) (data.size() - e.dataOffset));
            data.insert (data.end(), blocks[k].begin(), blocks[k].end());
            float peak = 0;
            const auto first = k * (std::size_t) s.framesPerBlock;
            for (const auto& channel : s.channels)
                for (std::size_t f = first; f < std::min (channel.size(), first + (std::size_t) s.framesPerBlock); ++f)
                {
                    peak = std::max (peak, std::abs (channel[f]));
                    // Uses 24-bit integers whatever the stored depth, and wraps modulo 2^64.
                    // Channels are taken in turn within a block, so for stereo the sum also
                    // depends on framesPerBlock.
                    sum = sum * 1099511628211ULL + (std::uint64_t) toStoredInteger (channel[f], 24);
                }
            e.blockPeaks.push_back (peak);
        }
        e.dataLength = data.size() - e.dataOffset;
        e.sizeStamp = s.sizeStamp != 0 ? s.sizeStamp : e.dataLength;
        // Silence sums to 0 at any length; mixing in the frame count still tells such samples
        // apart.
        e.contentStamp = s.contentStamp != 0 ? s.contentStamp : sum ^ (std::uint64_t) frames;
        fields.push_back (std::move (e));
    }
    // Runs before the index is serialised, so the index length in the header fits the edited
    // entries.
    if (editEntries)
        editEntries (fields);

    std::vector<std::uint8_t> index;
    putU32 (index, entryCount.value_or ((std::uint32_t) fields.size()));
    for (const auto& e : fields)
    {
        const auto encoded = encodeEntry (e);
        index.insert (index.end(), encoded.begin(), encoded.end());
    }

    // The container's files follow the samples in the data region; their table lists them by
    // their offsets from the start of the file, known once the header's regions are laid out.
    std::vector<std::uint64_t> fileOffsets; // in the data region
    for (const auto& named : files)
    {
        fileOffsets.push_back (data.size());
        data.insert (data.end(), named.second.begin(), named.second.end());
    }

    // Regions follow one another without gaps: 10 string bytes and a 94-byte index put the index
    // at 138 and the data at 232. The data length includes the named files.
    PackHeaderFields h;
    h.version = version;
    h.packId = id;
    h.stringOffset = 128;
    h.stringLength = (std::uint32_t) stringBytes.size();
    h.indexOffset = h.stringOffset + h.stringLength;
    h.indexLength = index.size();
    h.dataOffset = h.indexOffset + h.indexLength;
    h.dataLength = data.size();
    // Behind the data: the files table of a container, then the parts table (an empty one). In a
    // sealed pack both carry the seal envelope, as a kit file assembled from parts has them.
    const auto sealedTable = [this] (std::vector<std::uint8_t> table)
    {
        if (!key)
            return table;
        const auto sealed =
            seal (std::string_view (reinterpret_cast<const char*> (table.data()), table.size()), *key);
        return std::vector<std::uint8_t> (sealed.begin(), sealed.end());
    };
    std::vector<std::uint8_t> filesTable;
    if (version >= 2 && !files.empty())
    {
        putU32 (filesTable, (std::uint32_t)files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
        {
            const auto& [name, content] = files[i];
            putU16 (filesTable, (std::uint16_t)name.size());
            filesTable.insert (filesTable.end(), name.begin(), name.end());
            // The table stores absolute file positions, fixed here before editHeader runs, so
            // editing the header's data offset does not move them.
            putU64 (filesTable, h.dataOffset + fileOffsets[i]);
            putU64 (filesTable, content.size());
        }
        filesTable = sealedTable (std::move (filesTable));
        h.filesOffset = h.dataOffset + h.dataLength;
        // Measured after sealing, since the envelope may change the size; the parts offset below
        // relies on the same size.
        h.filesLength = filesTable.size();
    }
    std::vector<std::uint8_t> parts;
    if (version >= 2)
    {
        putU32 (parts, 0); // an empty parts table
        parts = sealedTable (std::move (parts));
        h.partsOffset = h.dataOffset + h.dataLength + filesTable.size();
        h.partsLength = parts.size();
    }
    // Changes the written fields only: the regions are appended below in their real order and
    // size, whatever the offsets now say.
    if (editHeader)
        editHeader (h);

    std::vector<std::uint8_t> file (128, 0);
    std::memcpy (file.data(), h.magic.data(), 4);
    le::put32 (file.data() + 4, h.version);
    le::put32 (file.data() + 8, h.flags);
    std::memcpy (file.data() + 12, h.packId.data(), 16);
    le::put64 (file.data() + 28, h.stringOffset);
    le::put32 (file.data() + 36, h.stringLength);
    le::put64 (file.data() + 40, h.indexOffset);
    le::put64 (file.data() + 48, h.indexLength);
    le::put64 (file.data() + 56, h.dataOffset);
    le::put64 (file.data() + 64, h.dataLength);
    // Tests the version after editing, whereas the tables were built from the writer's own. Header
    // bytes that are not filled stay zero until sealing.
    if (h.version >= 2)
    {
        le::put64 (file.data() + 72, h.filesOffset);
        le::put64 (file.data() + 80, h.filesLength);
        le::put64 (file.data() + 88, h.partsOffset);
        le::put64 (file.data() + 96, h.partsLength);
    }
    file.insert (file.end(), stringBytes.begin(), stringBytes.end());
    file.insert (file.end(), index.begin(), index.end());
    file.insert (file.end(), data.begin(), data.end());
    const auto regionsEnd = file.size();
    file.insert (file.end(), filesTable.begin(), filesTable.end());
    file.insert (file.end(), parts.begin(), parts.end());

    if (key)
    {
        // The strings, the index and the data are sealed by their file position, like the
        // header's own bytes; the tables behind them carry their own envelopes.
        const auto keyId = packKeyId (std::span<const std::uint8_t, 16> (file.data() + 12, 16));
        // The key id comes from the pack id in the finished header, so an id set by editHeader
        // counts. It is read before the header itself is sealed.
        applySealStream (std::span (file.data() + 128, regionsEnd - 128), *key, keyId, 128);
        sealPackHeader (PackHeader (file.data(), 128), *key);
    }
    return file;
}

// The pack is built before the file is opened, so a failure in bytes() leaves an existing file
// untouched.
void PackWriter::writeTo (const std::string& path) const
{
    const auto content = bytes();
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (content.data()), (std::streamsize) content.size());
    if (! out)
        throw std::runtime_error (path + ": cannot write");
}
} // namespace halvek::sampler::testing
