// Block decoding: positioned reads of one block, PCM conversion, and FLAC frames fed to libFLAC's
// stream decoder behind a synthetic stream header.
#include "sampler/samples/BlockDecoding.h"

#include "sampler/samples/PcmConversion.h"

#include <FLAC/stream_decoder.h>

#include <cstring>

namespace halvek::sampler
{
namespace
{
// Decodes one stored block of an entry into float channels, with DecodeScratch carrying the bytes,
// the reused decoder and the expected format between steps. decodeBlock loads the block, then
// converts PCM directly or hands over to decodeFlacBlock. That function builds a complete stream
// in memory, header first, and runs libFLAC over it. libFLAC calls back to pull bytes, deliver the
// frame and report errors, and the callbacks reach the same scratch through the client pointer. A
// scratch therefore serves one decode at a time.
FLAC__StreamDecoderReadStatus readStream (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    auto& s = *static_cast<DecodeScratch*> (client);
    const auto left = s.streamBytes.size() - (std::size_t) s.readPosition;
    const auto n = std::min (*bytes, left);
    std::memcpy (buffer, s.streamBytes.data() + s.readPosition, n);
    s.readPosition += n;
    *bytes = n;
    // A short final read still continues; the end is reported on the next call, when nothing is
    // left.
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* client)
{
    auto& s = *static_cast<DecodeScratch*> (client);
    const auto& h = frame->header;
    // A nonzero decodedFrames means a second frame has arrived. The size and channel checks come
    // before any write because the outputs are filled to the frame's own block size.
    if (s.decodedFrames != 0 || (int) h.blocksize != s.expectedFrames || (int) h.channels != s.expectedChannels
        || (int) h.bits_per_sample != s.expectedBits)
    {
        s.error = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Full scale is 2^(bits - 1): at 16 bits, -32768 becomes -1.0 and 32767 becomes about 0.99997.
    const double scale = 1.0 / (double) (std::uint64_t (1) << (h.bits_per_sample - 1));
    for (unsigned c = 0; c < h.channels && c < s.outputs.size(); ++c)
        if (auto* out = s.outputs[c])
            for (unsigned i = 0; i < h.blocksize; ++i)
                out[i] = (float) ((double) buffer[c][i] * scale);
    s.decodedFrames = (std::int32_t) h.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
{
    // libFLAC can resynchronise after an error and still finish normally, so the flag is kept for
    // the final check.
    static_cast<DecodeScratch*> (client)->error = true;
}

// "fLaC", one last STREAMINFO block of 34 bytes (block sizes 16..4096, frame sizes unknown), the
// rate, channels and bits of the entry with an unknown total, and a zero MD5.
void writeStreamHeader (std::vector<std::uint8_t>& out, const SamplesFile::Entry& e)
{
    static constexpr std::uint8_t fixed[18] = { 'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22, 0x00, 0x10,
                                                0x10, 0x00, 0,   0,   0,    0,    0,    0 };
    out.assign (fixed, fixed + sizeof fixed);
    // Rate takes 20 bits, channels - 1 three, bits - 1 five, and the total the low 36, left zero.
    // 44100 Hz, stereo, 16 bits gives 0A C4 42 F0 00 00 00 00.
    const auto word = ((std::uint64_t) e.rate << 44) | ((std::uint64_t) (e.channels - 1) << 41)
                    | ((std::uint64_t) (e.bits - 1) << 36);
    // STREAMINFO is big-endian, so the top byte goes first.
    for (int i = 7; i >= 0; --i)
        out.push_back ((std::uint8_t) (word >> (8 * i)));
    out.insert (out.end(), 16, 0);
}
} // namespace

bool readBlockBytes (const SamplesFile& pack, const SamplesFile::Entry& entry, int block, DecodeScratch& scratch)
{
    // Must precede the blockOffsets lookup, which has no bounds check.
    if (block < 0 || block >= entry.blockCount())
        return false;
    const auto length = entry.blockLength (block);
    scratch.blockBytes.resize ((std::size_t) length);
    const auto position = pack.dataRegionOffset() + entry.dataOffset + entry.blockOffsets[(std::size_t) block];
    return pack.readAt (position, scratch.blockBytes.data(), (std::size_t) length);
}

bool decodeBlock (DecodeScratch& scratch, const SamplesFile& pack, const SamplesFile::Entry& entry, int block,
                  const ChannelOutputs& outputs)
{
    if (! readBlockBytes (pack, entry, block, scratch))
        return false;
    const int frames = entry.framesInBlock (block);
    if (entry.codec == 1)
        return decodeFlacBlock (scratch, entry, frames, outputs);
    if (entry.codec != 0)
        return false;
    // Equality guarantees that the conversion finds exactly the bytes it needs for every frame and
    // channel.
    if (scratch.blockBytes.size() != (std::size_t) frames * (std::size_t) entry.frameBytes())
        return false;
    deinterleavePcm (scratch.blockBytes.data(), frames, (int) entry.channels, (int) entry.bits, entry.floatFlag,
                     outputs.data(), (int) outputs.size());
    return true;
}

// Expects blockBytes to be filled already. On false the outputs may hold samples, since a valid
// first frame is written before a second one is refused.
bool decodeFlacBlock (DecodeScratch& scratch, const SamplesFile::Entry& entry, int frames, const ChannelOutputs& outputs)
{
    if (scratch.decoder != nullptr)
    {
        // Reset keeps the callbacks and client pointer from the first init, so the scratch must
        // stay at the same address while its decoder lives.
        if (! FLAC__stream_decoder_reset (scratch.decoder))
            return false;
    }
    else
    {
        scratch.decoder = FLAC__stream_decoder_new();
        if (scratch.decoder == nullptr)
            return false;
        if (FLAC__stream_decoder_init_stream (scratch.decoder, readStream, nullptr, nullptr, nullptr, nullptr, writeFrame,
                                              nullptr, flacError, &scratch)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            FLAC__stream_decoder_delete (scratch.decoder);
            // Null makes the next call create a decoder instead of resetting a deleted one.
            scratch.decoder = nullptr;
            return false;
        }
    }

    writeStreamHeader (scratch.streamBytes, entry);
    scratch.streamBytes.insert (scratch.streamBytes.end(), scratch.blockBytes.begin(), scratch.blockBytes.end());
    scratch.readPosition = 0;
    scratch.outputs = outputs;
    scratch.expectedFrames = frames;
    scratch.decodedFrames = 0;
    scratch.expectedChannels = (std::int32_t) entry.channels;
    scratch.expectedBits = (std::int32_t) entry.bits;
    scratch.error = false;

    const bool ok = FLAC__stream_decoder_process_until_end_of_metadata (scratch.decoder)
                 && FLAC__stream_decoder_process_until_end_of_stream (scratch.decoder);
    // The count also catches a stream that ends without delivering a frame, which raises no error
    // itself.
    return ok && ! scratch.error && scratch.decodedFrames == frames;
}
} // namespace halvek::sampler
