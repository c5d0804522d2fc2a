// Checking one downloaded part (".hpart"): its data, then its index (usually in the seal
// envelope), then a 24-byte trailer {u64 index position, u64 index length, "HKITPART"}. The
// unsealed index is a u32 count of records, each a kind byte and then a sample entry (kind 0, in
// the pack index layout) or a file record (kind 1: u16 name length, name, u64 offset, u64 length);
// everything a part describes lies inside its data, before its index.
#pragma once

#include "content/downloads/KitFileFormat.h"

#include "kit/seal/ContentKey.h"

#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums::content
{
inline constexpr std::uint8_t partSampleRecord = 0;
inline constexpr std::uint8_t partFileRecord = 1;

// The contents of a whole part; nothing, with the error set, when it does not check out: "not a
// part", "damaged part", "sealed with a key this build does not have", "damaged index" or
// "damaged index entry " and a name.
std::optional<PartContents> parsePart (std::string_view bytes, const sampler::ContentKey& key,
                                       std::string& error);

// Where the index of a part of partLength bytes lies, from its last 24 bytes; nothing, with the
// error set ("not a part", "damaged part"), when the trailer does not add up.
std::optional<PartIndexSpan> partIndexSpan (std::string_view trailer, std::uint64_t partLength,
                                            std::string& error);

// The records of a part's unsealed index that starts at indexPosition in its part. Throws
// std::runtime_error with the texts of parsePart.
PartContents parsePartIndex (std::string_view bytes, std::uint64_t indexPosition);

// The index of a part as unsealed by the key (or a key of the ring), then parsed; nothing, with
// the error set, as parsePart.
std::optional<PartContents> parseSealedPartIndex (std::string sealedIndex, std::uint64_t indexPosition,
                                                  const sampler::ContentKey& key, std::string& error);
} // namespace halvek::drums::content
