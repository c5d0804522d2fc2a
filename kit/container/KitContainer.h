// The packed kit container (".hkit", or a sample pack that carries a kit index): locating and
// parsing its index and reading byte ranges. Nothing is cached; every call opens what it needs.
//
// Layout of an ".hkit": entry data, then the index, then a 24-byte trailer (u64 index offset,
// u64 index length, "HKITFILE"). A sample pack of header version 2 or more gives the index
// location in its 128-byte header instead (the files offset and length at bytes 72..87, possibly
// sealed; 0 in a pack that is no container). The index may be sealed (see kit/seal/Seal.h); it
// holds a u32 count, then per entry a u16 name length, the name, a u64 data offset and a u64 data
// size, all little-endian. In a sealed pack the bytes of its data region are enciphered by file
// position under the pack's key, as the pack's samples are; an entry lying there is read through
// that cipher (readContainerEntry), one outside it as stored.
#pragma once

#include "kit/container/KitFileEntry.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace halvek::sampler
{
inline constexpr std::string_view kitFileTrailerMagic = "HKITFILE";
inline constexpr std::uint64_t kitFileTrailerSize = 24;
inline constexpr std::uint64_t maxKitFileIndexLength = 64ull * 1024 * 1024;

// The messages of the container readers, exactly as callers report them.
inline constexpr const char* damagedKitFileMessage = "damaged kit file";
inline constexpr const char* sealedKitFileMessage = "sealed with a key this build does not have";
inline constexpr const char* notInKitFileMessage = "not in the kit file";
inline constexpr const char* cannotOpenMessage = "cannot open";

struct KitIndexLocation
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Whether the path is a container: a sample pack whose header locates an index, or a file that
// ends in the trailer magic (its numbers are not checked here). Never throws.
bool isKitContainer (const std::string& path);

// The index location that a sample pack's header gives; nullopt for anything else or a length
// of 0. Throws std::runtime_error (sealedKitFileMessage) when the header is sealed and no key fits.
std::optional<KitIndexLocation> packIndexLocation (std::FILE* file);

// The index of an open container; nullopt when the file is no container. Throws
// std::runtime_error with damagedKitFileMessage or sealedKitFileMessage when it is one that
// cannot be used.
std::optional<KitFileIndex> readContainerIndex (std::FILE* file);

// Parses unsealed index bytes of an index that starts at indexOffset in its file. Throws
// std::runtime_error (damagedKitFileMessage) when the bytes do not add up, when an entry's data
// does not lie wholly before the index, or when an entry name is unsafe (see isSafeKitEntryName).
KitFileIndex parseKitFileIndex (std::string_view index, std::uint64_t indexOffset);

// Entry names are relative paths with "/" separators: no leading "/", no "\", no NUL byte and
// no ".." component.
bool isSafeKitEntryName (std::string_view name);

// readContainerIndex of the file at the path; nullopt when it cannot be opened, is no container
// or is a container that cannot be used.
std::optional<KitFileIndex> readKitFileIndex (const std::string& path);

// The first entry named exactly so, else the first whose name equals it ignoring ASCII case.
const KitFileEntry* findKitFileEntry (const KitFileIndex& index, std::string_view name);

// The entry's bytes as the container holds them: deciphered by file position when the entry lies
// in the data region of a sealed pack, else as stored (a sealed envelope stays for unseal). nullopt
// when the range cannot be read or straddles the edge of a sealed data region.
std::optional<std::string> readContainerEntry (std::FILE* file, const KitFileEntry& entry);

// Exactly length bytes from offset; nullopt when the range is not wholly inside the file or the
// read fails. The range is checked against the file's size before anything is allocated.
std::optional<std::string> readRange (std::FILE* file, std::uint64_t offset, std::uint64_t length);

// Whether the container at the path has an entry "grooves/<...>.mid" (".mid" in any case).
bool kitFileHasGrooves (const std::string& path);
} // namespace halvek::sampler
