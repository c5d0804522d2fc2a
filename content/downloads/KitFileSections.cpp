// Writing and reading the sections of a kit file assembled from parts.
#include "content/downloads/KitFileSections.h"

#include "content/downloads/ByteAppend.h"

#include "kit/facts/ByteReader.h"
#include "kit/seal/PackHeaderSeal.h"
#include "kit/seal/SealEnvelope.h"
#include "sampler/samples/LittleEndian.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace halvek::drums::content
{
namespace
{
namespace le = sampler::le;

// The smallest parts table record: an empty id, offset, length and the committed byte.
constexpr std::size_t smallestTableRecord = 2 + 8 + 8 + 1;
} // namespace

std::array<std::uint8_t, kitFileHeaderSize> headerBytes (const KitFileHeader& header,
                                                         const sampler::ContentKey& key)
{
    // Starts zeroed, so the bytes from 104 up, which no field below fills, have a fixed value
    // before sealing. The offsets are the file layout and must match what the pack reader expects.
    std::array<std::uint8_t, kitFileHeaderSize> bytes{};
    std::copy_n ("HSMP", 4, bytes.begin());
    le::put32 (bytes.data() + 4, header.version);
    le::put32 (bytes.data() + 8, header.flags);
    std::copy (header.packId.begin(), header.packId.end(), bytes.begin() + sampler::packIdOffset);
    le::put64 (bytes.data() + 28, header.stringOffset);
    le::put32 (bytes.data() + 36, header.stringLength);
    le::put64 (bytes.data() + 40, header.indexOffset);
    le::put64 (bytes.data() + 48, header.indexLength);
    le::put64 (bytes.data() + 56, header.dataOffset);
    le::put64 (bytes.data() + 64, header.dataLength);
    le::put64 (bytes.data() + 72, header.filesOffset);
    le::put64 (bytes.data() + 80, header.filesLength);
    le::put64 (bytes.data() + 88, header.partsOffset);
    le::put64 (bytes.data() + 96, header.partsLength);
    // Sealing comes last because it works on the finished bytes in place: a field written
    // afterwards would land in plain form inside the enciphered range, and the pack id must
    // already be there to supply the key id.
    sampler::sealPackHeader (sampler::PackHeader (bytes), key);
    return bytes;
}

std::string sampleEntryBytes (const sampler::SamplesFile::Entry& e)
{
    std::string out;
    // Two bytes hold this length, so the layout can express names of up to 65535 bytes.
    appendLittleEndian (out, e.name.size(), 2);
    out += e.name;
    out.push_back (char (e.codec));
    out.push_back (char (e.channels));
    out.push_back (char (e.bits));
    out.push_back (e.floatFlag ? 1 : 0);
    appendDouble (out, e.rate);
    appendLittleEndian (out, std::uint32_t (e.frames), 4);
    appendLittleEndian (out, std::uint32_t (e.framesPerBlock), 4);
    // This count covers the block offsets, which follow after the data offset. The peaks further
    // down are written without a count of their own, so a reader has to know their number from the
    // earlier fields.
    appendLittleEndian (out, e.blockOffsets.size(), 4);
    appendLittleEndian (out, e.dataOffset, 8);
    for (const auto offset : e.blockOffsets)
        appendLittleEndian (out, offset, 4);
    appendLittleEndian (out, e.dataLength, 8);
    for (const auto peak : e.blockPeaks)
        appendFloat (out, peak);
    appendLittleEndian (out, e.sizeStamp, 8);
    appendLittleEndian (out, e.reserved, 8);
    appendLittleEndian (out, e.contentStamp, 8);
    return out;
}

std::string sealSection (const sampler::ContentKey& key, std::uint64_t nonce, std::string_view bytes)
{
    return sampler::seal (bytes, key, nonce);
}

sampler::SamplesFile::PackId newPackId()
{
    // Each call of the device yields a wider number, of which the cast keeps the low 8 bits, so
    // the id takes one call per byte. The constructor throws if the source can't be opened.
    std::random_device device ("/dev/urandom");
    sampler::SamplesFile::PackId id{};
    for (auto& byte : id)
        byte = std::uint8_t (device());
    return id;
}

std::string partsTableBytes (const PartsTable& table)
{
    std::string out;
    // The layout is a 4-byte count, then per record a 2-byte id length, the id, 8 bytes of offset,
    // 8 of length and the committed byte. One record with the id "kick" takes 23 bytes, so that
    // table is 27 bytes long. parsePartsTable reads the fields in this same order.
    appendLittleEndian (out, table.size(), 4);
    for (const auto& entry : table)
    {
        appendLittleEndian (out, entry.id.size(), 2);
        out += entry.id;
        appendLittleEndian (out, entry.offset, 8);
        appendLittleEndian (out, entry.length, 8);
        out.push_back (entry.committed ? 1 : 0);
    }
    return out;
}

PartsTable parsePartsTable (std::string_view bytes)
{
    sampler::ByteReader reader (bytes);
    const auto count = reader.readU32();
    if (!reader.isOk())
        throw std::runtime_error ("damaged index");
    // A record takes at least 19 bytes, so a count above the number of bytes can't be true and is
    // refused before memory is set aside for it.
    if (count > bytes.size())
        throw std::runtime_error ("damaged parts table");

    PartsTable table;
    // The count is still unproven here, so the reservation is capped by what the remaining bytes
    // could hold: a count of 150 with 190 bytes left reserves 10 records, not 150.
    table.reserve (std::min<std::size_t> (count, reader.remaining() / smallestTableRecord));
    for (std::uint32_t i = 0; i < count; ++i)
    {
        PartsEntry entry;
        // The reads of a record are checked once, after its last field. This relies on the reader
        // staying failed after a read past the end, so keep the check ahead of any use of the
        // fields.
        entry.id = reader.readString (reader.readU16());
        entry.offset = reader.readU64();
        entry.length = reader.readU64();
        entry.committed = reader.readU8() != 0;
        if (!reader.isOk())
            throw std::runtime_error ("damaged index");
        // A part lies wholly inside a file: its end is a file position.
        if (entry.length > UINT64_MAX - entry.offset)
            throw std::runtime_error ("damaged parts table");
        table.push_back (std::move (entry));
    }
    // Bytes after the last counted record are neither read nor treated as damage.
    return table;
}
} // namespace halvek::drums::content
