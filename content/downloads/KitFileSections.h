// The byte forms of a kit file's sections: its sealed header, sample index entries, the parts
// table, and the seal envelope that the parts and files tables carry.
#pragma once

#include "content/downloads/KitFileFormat.h"

#include "kit/seal/ContentKey.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvek::drums::content
{
// The 128-byte header, sealed with the key under the pack id's key id: bytes 28..119 enciphered,
// the key check at 120, the sealed flag set.
std::array<std::uint8_t, kitFileHeaderSize> headerBytes (const KitFileHeader& header,
                                                         const sampler::ContentKey& key);

// One sample index entry in the layout the pack reader takes.
std::string sampleEntryBytes (const sampler::SamplesFile::Entry& entry);

// The seal envelope around the bytes, under the nonce as its key id (a fresh randomKeyId per
// section, so that no two sections share a keystream).
std::string sealSection (const sampler::ContentKey& key, std::uint64_t nonce, std::string_view bytes);

// 16 random bytes: the pack id of a new kit file.
sampler::SamplesFile::PackId newPackId();

// The plain bytes of a parts table, and back. parsePartsTable throws std::runtime_error
// "damaged index" or "damaged parts table".
std::string partsTableBytes (const PartsTable& table);
PartsTable parsePartsTable (std::string_view bytes);
} // namespace halvek::drums::content
