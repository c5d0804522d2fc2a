// The checks of a downloaded part: trailer, index and the ranges its records describe.
#include "content/downloads/PartFormat.h"

#include "kit/container/KitContainer.h"
#include "kit/facts/ByteReader.h"
#include "kit/seal/SealEnvelope.h"
#include "sampler/samples/LittleEndian.h"

#include <stdexcept>

namespace halvek::drums::content
{
namespace
{
namespace le = sampler::le;

// Every structural fault that has no text of its own ends here. The throw suits parsePartIndex,
// whose caller parseSealedPartIndex turns it back into an error string.
[[noreturn]] void damagedPart()
{
    throw std::runtime_error ("damaged part");
}

// A range inside the part's data, which ends where its index starts.
bool insideData (std::uint64_t offset, std::uint64_t length, std::uint64_t indexPosition)
{
    // Subtracting avoids the wrap that offset + length could have. With the index at 100, offset
    // 90 and length 10 pass, while length 11 fails because only 10 bytes remain.
    return offset <= indexPosition && length <= indexPosition - offset;
}
} // namespace

std::optional<PartIndexSpan> partIndexSpan (std::string_view trailer, std::uint64_t partLength,
                                            std::string& error)
{
    // The size test has to come before substr (16), which throws std::out_of_range on a trailer
    // shorter than that.
    if (partLength < partTrailerSize || trailer.size() != partTrailerSize || trailer.substr (16) != partMagic)
    {
        error = "not a part";
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (trailer.data());
    const PartIndexSpan span{le::u64 (bytes), le::u64 (bytes + 8)};
    const auto trailerAt = partLength - partTrailerSize;
    // The index must end exactly where the trailer starts. In a part of 1000 bytes the trailer
    // lies at 976, so an index at 900 must be 76 bytes long. Testing the position first keeps the
    // subtraction from wrapping.
    if (span.position > trailerAt || span.length > maxPartIndexBytes ||
        trailerAt - span.position != span.length)
    {
        error = "damaged part";
        return std::nullopt;
    }
    return span;
}

std::optional<PartContents> parseSealedPartIndex (std::string sealedIndex, std::uint64_t indexPosition,
                                                  const sampler::ContentKey& key, std::string& error)
{
    const auto index = sampler::unseal (std::move (sealedIndex), &key);
    if (!index)
    {
        error = sampler::sealedKitFileMessage;
        return std::nullopt;
    }
    // parsePartIndex reports by throwing; this is where its texts become the error string that
    // callers of the optional-returning functions expect.
    try
    {
        return parsePartIndex (*index, indexPosition);
    }
    catch (const std::runtime_error& e)
    {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<PartContents> parsePart (std::string_view bytes, const sampler::ContentKey& key,
                                       std::string& error)
{
    // Input shorter than a trailer is passed on whole, so that partIndexSpan rejects it by its
    // length instead of the subtraction wrapping.
    const auto trailer =
        bytes.size() >= partTrailerSize ? bytes.substr (bytes.size() - partTrailerSize) : bytes;
    const auto span = partIndexSpan (trailer, bytes.size(), error);
    if (!span)
        return std::nullopt;
    return parseSealedPartIndex (std::string (bytes.substr (span->position, span->length)), span->position,
                                 key, error);
}

PartContents parsePartIndex (std::string_view bytes, std::uint64_t indexPosition)
{
    sampler::ByteReader reader (bytes);
    const auto damagedIndexUnlessRead = [&reader]
    {
        // The reader is asked after a group of reads, not after each one, so values just read mean
        // nothing until this has passed.
        if (!reader.isOk())
            throw std::runtime_error ("damaged index");
    };
    const auto count = reader.readU32();
    damagedIndexUnlessRead();
    // Each record takes at least its kind byte, so a count above the index's size cannot be true
    // and is refused before the loop.
    if (count > bytes.size())
        damagedPart();

    PartContents contents;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto kind = reader.readU8();
        damagedIndexUnlessRead();
        if (kind == partFileRecord)
        {
            PartContents::FileRecord file;
            file.name = reader.readString (reader.readU16());
            file.offset = reader.readU64();
            file.length = reader.readU64();
            damagedIndexUnlessRead();
            // The name becomes a lookup name of the kit's container, whose reader refuses the
            // whole table for one unsafe name.
            if (!insideData (file.offset, file.length, indexPosition) ||
                !sampler::isSafeKitEntryName (file.name))
                damagedPart();
            contents.files.push_back (std::move (file));
        }
        else if (kind == partSampleRecord)
        {
            // Sample entries are parsed by the pack reader's own function, which moves its own
            // cursor; the reader is then rebuilt at the position where that cursor stopped, ready
            // for the next kind byte.
            sampler::SamplesFile::Cursor cursor{reinterpret_cast<const std::uint8_t*> (bytes.data()),
                                                bytes.size(), reader.position()};
            auto entry = sampler::SamplesFile::readIndexEntry (cursor);
            reader = sampler::ByteReader (bytes, cursor.position);
            if (!insideData (entry.dataOffset, entry.dataLength, indexPosition))
                damagedPart();
            contents.samples.push_back (std::move (entry));
        }
        else
            damagedPart();
    }
    return contents;
}
} // namespace halvek::drums::content
