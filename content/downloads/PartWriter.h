// Builds one downloadable part (".hpart"): the data of whole samples and files, then the index
// that describes them (sealed when a key is given), then the trailer. The content server's side of
// what PartFormat checks.
#pragma once

#include "sampler/samples/SamplesFile.h"

#include "kit/seal/ContentKey.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace halvek::drums::content
{
class PartWriter
{
public:
    // The entry's data offset is set to where its bytes land in the part; the rest is kept.
    void addSample (sampler::SamplesFile::Entry entry, std::string_view data);
    void addFile (const std::string& name, std::string_view bytes);

    bool empty() const { return records == 0; }
    // The part's size with the records so far, its index sealed or not.
    std::uint64_t size (bool sealedIndex) const;

    // Bytes added by a sample or a file of this size, beside its data.
    static std::uint64_t sampleRecordSize (const sampler::SamplesFile::Entry& entry);
    static std::uint64_t fileRecordSize (const std::string& name);

    // The finished part; the writer's data moves into it.
    std::string finish (const sampler::ContentKey* indexKey) &&;

private:
    std::string data, index;
    std::uint32_t records = 0;
};
} // namespace halvek::drums::content
