// Writing one part: data, index and trailer.
#include "content/downloads/PartWriter.h"

#include "content/downloads/ByteAppend.h"
#include "content/downloads/KitFileFormat.h"
#include "content/downloads/KitFileSections.h"
#include "content/downloads/PartFormat.h"

#include "kit/seal/SealEnvelope.h"

#include <utility>

namespace halvek::drums::content
{
// The offset is taken before the bytes are appended, so it is relative to the start of the part.
// Records gather in the index string beside the data, and finish joins the two.
void PartWriter::addSample (sampler::SamplesFile::Entry entry, std::string_view bytes)
{
    entry.dataOffset = data.size();
    data += bytes;
    index.push_back (char (partSampleRecord));
    index += sampleEntryBytes (entry);
    ++records;
}

void PartWriter::addFile (const std::string& name, std::string_view bytes)
{
    index.push_back (char (partFileRecord));
    appendLittleEndian (index, name.size(), 2);
    index += name;
    appendLittleEndian (index, data.size(), 8);
    appendLittleEndian (index, bytes.size(), 8);
    data += bytes;
    ++records;
}

std::uint64_t PartWriter::sampleRecordSize (const sampler::SamplesFile::Entry& entry)
{
    // One kind byte comes before the entry.
    return 1 + sampleEntryBytes (entry).size();
}

std::uint64_t PartWriter::fileRecordSize (const std::string& name)
{
    // Kind byte, u16 name length, the name, then two u64 values: an 8-byte name gives 1 + 2 + 8 +
    // 16 = 27.
    return 1 + 2 + name.size() + 16;
}

std::uint64_t PartWriter::size (bool sealedIndex) const
{
    // The 4 is the record count that finish puts before the records.
    return data.size() + 4 + index.size() + (sealedIndex ? sampler::sealEnvelopeSize : 0) + partTrailerSize;
}

std::string PartWriter::finish (const sampler::ContentKey* indexKey) &&
{
    std::string plainIndex;
    appendLittleEndian (plainIndex, records, 4);
    plainIndex += index;
    const auto stored = indexKey != nullptr ? sampler::seal (plainIndex, *indexKey) : plainIndex;

    // Read before data is moved from, since this length is the index position in the trailer.
    const auto indexPosition = data.size();
    auto part = std::move (data);
    part += stored;
    appendLittleEndian (part, indexPosition, 8);
    // The stored length is that of the sealed form when there is a key, because readers cut out
    // the envelope before they unseal it.
    appendLittleEndian (part, stored.size(), 8);
    part += partMagic;
    return part;
}
} // namespace halvek::drums::content
