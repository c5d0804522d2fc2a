// Container and sample-pack writers for tests and tools.
#include "kit/container/KitContainerWriter.h"

#include "kit/container/KitContainer.h"
#include "kit/seal/PackHeaderSeal.h"
#include "kit/seal/SealEnvelope.h"

#include <fstream>
#include <span>

namespace halvek::sampler
{
namespace
{
// Builds container files in memory, in the byte layout that KitContainer.cpp parses. Entries are
// collected first; dataAndIndex then lays out their data and the index, and toKitFile or
// toSamplePack adds the trailer or header that points to that index. Numbers are written lowest
// byte first, keeping only the low width bytes, so 274 at width 2 becomes 12 01 in hex.
void appendLittleEndian (std::string& out, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back (char (value >> (8 * i)));
}
} // namespace

std::string encodeKitFileIndex (const KitFileIndex& entries)
{
    std::string out;
    appendLittleEndian (out, entries.size(), 4);
    for (const auto& entry : entries)
    {
        appendLittleEndian (out, entry.name.size(), 2);
        out += entry.name;
        appendLittleEndian (out, entry.dataOffset, 8);
        appendLittleEndian (out, entry.dataSize, 8);
    }
    return out;
}

std::string encodeKitFileTrailer (std::uint64_t indexOffset, std::uint64_t indexLength)
{
    std::string out;
    appendLittleEndian (out, indexOffset, 8);
    appendLittleEndian (out, indexLength, 8);
    out += kitFileTrailerMagic;
    return out;
}

std::string encodeSamplePackHeader (std::int32_t version, const std::array<std::uint8_t, 16>& packId,
                                    std::uint64_t indexOffset, std::uint64_t indexLength)
{
    std::string out = "HSMP";
    appendLittleEndian (out, std::uint32_t (version), 4);
    out.resize (packIdOffset);
    out.append (packId.begin(), packId.end());
    // Zero-fills up to byte 72, where the reader expects the index location. The fields have to be
    // appended in ascending position, since resize would cut off anything already written beyond
    // it.
    out.resize (72);
    appendLittleEndian (out, indexOffset, 8);
    appendLittleEndian (out, indexLength, 8);
    out.resize (packHeaderSize);
    return out;
}

void KitContainerWriter::addEntry (std::string name, std::string data)
{
    items.push_back ({ std::move (name), std::move (data) });
}

std::string KitContainerWriter::dataAndIndex (std::uint64_t dataStart, const ContentKey* indexKey,
                                              std::uint64_t& indexOffset, std::uint64_t& indexLength) const
{
    std::string out;
    KitFileIndex entries;
    for (const auto& item : items)
    {
        // Offsets count from the start of the finished file, hence dataStart. Behind a 128-byte
        // header, items of 10 and 5 bytes lie at 128 and 138, and the index starts at 143.
        entries.push_back ({ item.name, dataStart + out.size(), item.data.size() });
        out += item.data;
    }
    auto index = encodeKitFileIndex (entries);
    if (indexKey != nullptr)
        index = seal (index, *indexKey);
    // Taken before the index is joined to out, and the length after sealing, because the reader
    // fetches the index in its stored form.
    indexOffset = dataStart + out.size();
    indexLength = index.size();
    return out + index;
}

std::string KitContainerWriter::toKitFile (const ContentKey* indexKey) const
{
    std::uint64_t indexOffset = 0, indexLength = 0;
    auto out = dataAndIndex (0, indexKey, indexOffset, indexLength);
    return out + encodeKitFileTrailer (indexOffset, indexLength);
}

std::string KitContainerWriter::toSamplePack (const std::array<std::uint8_t, 16>& packId, std::int32_t version,
                                              const ContentKey* headerKey, const ContentKey* indexKey) const
{
    std::uint64_t indexOffset = 0, indexLength = 0;
    // The body comes first because the header records where its index landed. Even without entries
    // an unsealed index has its 4-byte count, so the length is not 0 and the pack still reads as a
    // container.
    const auto body = dataAndIndex (packHeaderSize, indexKey, indexOffset, indexLength);
    auto header = encodeSamplePackHeader (version, packId, indexOffset, indexLength);
    // Sealing comes last, once all header fields are filled in.
    if (headerKey != nullptr)
        sealPackHeader (PackHeader (reinterpret_cast<std::uint8_t*> (header.data()), packHeaderSize), *headerKey);
    return header + body;
}

bool writeBytesToFile (const std::string& path, const std::string& bytes)
{
    std::ofstream stream (path, std::ios::binary | std::ios::trunc);
    stream.write (bytes.data(), std::streamsize (bytes.size()));
    return bool (stream);
}
} // namespace halvek::sampler
