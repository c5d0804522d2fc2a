// Locating, reading and parsing the index of packed kit containers.
#include "kit/container/KitContainer.h"

#include "kit/files/RegularFile.h"
#include "kit/seal/PackHeaderSeal.h"
#include "kit/seal/SealCipher.h"
#include "kit/seal/SealEnvelope.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace halvek::sampler
{
namespace
{
// Finds the index of a packed container, turns it into a list of named byte ranges and fetches the
// bytes of one range. The index position comes from the pack header when that gives one, else from
// the trailer at the end of the file; the index is then unsealed and parsed, and lookups work on
// the parsed list. Functions on an open file share its stream position, and each seeks before it
// reads, so none relies on where another left it. Damage and missing keys travel as
// std::runtime_error, which the functions that take a path catch.
constexpr std::string_view packMagic = "HSMP";
// Each of these four fields is 8 bytes wide and is read from a header that readPackHeader has
// already unsealed. The first pair bounds the data region, the second locates the index.
constexpr std::size_t packDataOffsetAt = 56;
constexpr std::size_t packDataLengthAt = 64;
constexpr std::size_t packFilesOffsetAt = 72;
constexpr std::size_t packFilesLengthAt = 80;

// The caller must have checked that at + width lies inside bytes, and width may not exceed 8. The
// hex bytes 12 01 at width 2 give 0x12 | 0x01 << 8 = 274. The cast to unsigned char keeps a char
// of 0x80 or more from being sign-extended over the higher bytes.
template <typename Bytes>
std::uint64_t readLittleEndian (const Bytes& bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t (static_cast<unsigned char> (bytes[at + i])) << (8 * i);
    return value;
}

[[noreturn]] void damaged()
{
    throw std::runtime_error (damagedKitFileMessage);
}

bool seekTo (std::FILE* file, std::uint64_t offset)
{
    // off_t is signed, so a larger offset could turn negative in the cast below.
    if (offset > std::uint64_t (INT64_MAX))
        return false;
    return ::fseeko (file, off_t (offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> seekEndSize (std::FILE* file)
{
    if (::fseeko (file, 0, SEEK_END) != 0)
        return std::nullopt;
    const auto size = ::ftello (file);
    if (size < 0)
        return std::nullopt;
    return std::uint64_t (size);
}

// Maps A to Z whatever the locale, so bytes of UTF-8 names outside ASCII must match exactly.
char asciiLower (char c)
{
    return (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower (a[i]) != asciiLower (b[i]))
            return false;
    return true;
}

// The 128-byte header of a sample pack of version 2 or more, unsealed, with the key that fits it
// when it was sealed; nullopt for anything else. Throws sealedKitFileMessage when no key fits.
struct PackHeaderRead
{
    std::array<std::uint8_t, packHeaderSize> bytes{};
    std::optional<ContentKey> key;
    std::uint64_t keyId = 0;
};

std::optional<PackHeaderRead> readPackHeader (std::FILE* file)
{
    PackHeaderRead header;
    if (!seekTo (file, 0) ||
        std::fread (header.bytes.data(), 1, header.bytes.size(), file) != header.bytes.size())
        return std::nullopt;
    if (std::memcmp (header.bytes.data(), packMagic.data(), packMagic.size()) != 0)
        return std::nullopt;
    // Read as a signed number, a field of 0x80000000 or more is negative and is turned away along
    // with versions 0 and 1.
    const auto version = std::int32_t (std::uint32_t (readLittleEndian (header.bytes, 4, 4)));
    if (version < 2)
        return std::nullopt;
    if (isPackHeaderSealed (header.bytes))
    {
        header.key = findPackHeaderKey (header.bytes);
        if (!header.key || !unsealPackHeader (header.bytes))
            throw std::runtime_error (sealedKitFileMessage);
        header.keyId = packHeaderKeyId (header.bytes);
    }
    return header;
}
} // namespace

bool isKitContainer (const std::string& path)
{
    const auto file = openRegularFile (path);
    if (file == nullptr)
        return false;
    const auto size = seekEndSize (file.get());
    if (! size || *size < kitFileTrailerSize)
        return false;
    try
    {
        // The header alone decides here; whether its index range fits the file is checked in
        // readContainerIndex.
        if (packIndexLocation (file.get()))
            return true;
    }
    catch (const std::runtime_error&)
    {
        // A sealed pack without its key can still be a container through a trailer.
    }
    const auto trailer = readRange (file.get(), *size - kitFileTrailerSize, kitFileTrailerSize);
    return trailer && std::string_view (*trailer).substr (16) == kitFileTrailerMagic;
}

std::optional<KitIndexLocation> packIndexLocation (std::FILE* file)
{
    const auto header = readPackHeader (file);
    if (!header)
        return std::nullopt;
    const KitIndexLocation location{readLittleEndian (header->bytes, packFilesOffsetAt, 8),
                                    readLittleEndian (header->bytes, packFilesLengthAt, 8)};
    if (location.length == 0)
        return std::nullopt;
    return location;
}

std::optional<KitFileIndex> readContainerIndex (std::FILE* file)
{
    const auto size = seekEndSize (file);
    if (! size || *size < kitFileTrailerSize)
        return std::nullopt;

    KitIndexLocation location;
    // The trailer is consulted only when the header gives no location. Unlike in isKitContainer,
    // the error for a sealed header without a key passes straight to the caller.
    if (const auto packLocation = packIndexLocation (file))
    {
        location = *packLocation;
        // Comparing length with size - offset, once offset is known to be no larger than size,
        // avoids a sum that could overflow.
        if (location.offset > *size || location.length > *size - location.offset
            || location.length > maxKitFileIndexLength)
            damaged();
    }
    else
    {
        const auto trailerAt = *size - kitFileTrailerSize;
        const auto trailer = readRange (file, trailerAt, kitFileTrailerSize);
        if (! trailer || std::string_view (*trailer).substr (16) != kitFileTrailerMagic)
            return std::nullopt;
        location = { readLittleEndian (*trailer, 0, 8), readLittleEndian (*trailer, 8, 8) };
        // The index must end at or before the trailer. With one 10-byte entry named "kit", the
        // index takes 4 + 2 + 3 + 8 + 8 = 25 bytes and the file 10 + 25 + 24 = 59, so trailerAt is
        // 35: offset 10 with length 25 just fits, and length 26 is damage.
        if (location.offset > trailerAt || location.length > trailerAt - location.offset
            || location.length > maxKitFileIndexLength)
            damaged();
    }

    auto bytes = readRange (file, location.offset, location.length);
    if (! bytes)
        damaged();
    const auto index = unseal (std::move (*bytes), nullptr);
    if (! index)
        throw std::runtime_error (sealedKitFileMessage);
    return parseKitFileIndex (*index, location.offset);
}

KitFileIndex parseKitFileIndex (std::string_view index, std::uint64_t indexOffset)
{
    if (index.size() < 4)
        damaged();
    const auto count = readLittleEndian (index, 0, 4);
    std::size_t pos = 4;
    // Each advance of pos follows a check against left(), so pos never passes index.size() and
    // this subtraction cannot wrap.
    auto left = [&] { return index.size() - pos; };

    KitFileIndex entries;
    // The smallest entry takes 18 bytes, so the bytes present bound what the count may reserve.
    entries.reserve (std::size_t (std::min<std::uint64_t> (count, left() / 18)));
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (left() < 2)
            damaged();
        const auto nameLength = std::size_t (readLittleEndian (index, pos, 2));
        pos += 2;
        if (left() < nameLength)
            damaged();
        const auto name = index.substr (pos, nameLength);
        pos += nameLength;
        if (left() < 8)
            damaged();
        const auto dataOffset = readLittleEndian (index, pos, 8);
        pos += 8;
        if (left() < 8)
            damaged();
        const auto dataSize = readLittleEndian (index, pos, 8);
        pos += 8;

        // Data may touch the index but not reach into it: with the index at 100, offset 60 and
        // size 40 pass, while size 41 is damage.
        if (dataOffset > indexOffset || dataSize > indexOffset - dataOffset)
            damaged();
        if (! isSafeKitEntryName (name))
            damaged();
        // The name is still a view into index; copying it lets the result outlive the parsed
        // bytes.
        entries.push_back ({ std::string (name), dataOffset, dataSize });
    }
    return entries;
}

bool isSafeKitEntryName (std::string_view name)
{
    if (name.starts_with ('/') || name.find ('\\') != std::string_view::npos
        || name.find ('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // Checks whole components, so "a/../b" yields "a" and then "..", which fails, while "a..b"
    // passes. For the last component find gives npos, which min clamps to the size, and end + 1
    // then ends the loop.
    while (start <= name.size())
    {
        const auto end = std::min (name.find ('/', start), name.size());
        if (name.substr (start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<KitFileIndex> readKitFileIndex (const std::string& path)
{
    const auto file = openRegularFile (path);
    if (file == nullptr)
        return std::nullopt;
    try
    {
        return readContainerIndex (file.get());
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

const KitFileEntry* findKitFileEntry (const KitFileIndex& index, std::string_view name)
{
    // The exact pass must finish before the loose one starts: with entries "Kit" and "kit", a
    // search for "kit" returns the second. The pointer refers into index and is valid only while
    // that vector stays unchanged.
    for (const auto& entry : index)
        if (entry.name == name)
            return &entry;
    for (const auto& entry : index)
        if (equalsIgnoringAsciiCase (entry.name, name))
            return &entry;
    return nullptr;
}

std::optional<std::string> readRange (std::FILE* file, std::uint64_t offset, std::uint64_t length)
{
    const auto size = openFileSize (file);
    if (! size || offset > *size || length > *size - offset || ! seekTo (file, offset))
        return std::nullopt;
    std::string bytes (static_cast<std::size_t> (length), '\0');
    if (std::fread (bytes.data(), 1, bytes.size(), file) != bytes.size())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> readContainerEntry (std::FILE* file, const KitFileEntry& entry)
{
    auto bytes = readRange (file, entry.dataOffset, entry.dataSize);
    if (!bytes || bytes->empty())
        return bytes;
    std::optional<PackHeaderRead> header;
    try
    {
        header = readPackHeader (file);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
    // Only a header that was sealed carries a key; otherwise the bytes need no deciphering.
    if (!header || !header->key)
        return bytes;

    const auto dataBegin = readLittleEndian (header->bytes, packDataOffsetAt, 8);
    const auto dataLength = readLittleEndian (header->bytes, packDataLengthAt, 8);
    const auto dataEnd = dataLength > UINT64_MAX - dataBegin ? UINT64_MAX : dataBegin + dataLength;
    // The entry's range was read whole, so its end does not overflow.
    const auto entryEnd = entry.dataOffset + entry.dataSize;
    // Both ranges exclude their end. With a data region of 128 to 1128, an entry at 1128 is
    // returned as stored, one at 128 of 100 bytes is deciphered, and one at 1100 of 100 bytes ends
    // at 1200 and is refused.
    if (entryEnd <= dataBegin || entry.dataOffset >= dataEnd)
        return bytes;
    if (entry.dataOffset < dataBegin || entryEnd > dataEnd)
        return std::nullopt;
    // The cipher is positioned by the entry's file offset, so one entry can be deciphered without
    // the bytes before it.
    applySealStream (std::span<char> (*bytes), *header->key, header->keyId, entry.dataOffset);
    return bytes;
}

bool kitFileHasGrooves (const std::string& path)
{
    const auto index = readKitFileIndex (path);
    if (! index)
        return false;
    for (const auto& entry : *index)
    {
        const std::string_view name (entry.name);
        // The folder is matched exactly and the suffix loosely: "grooves/Fill.MID" counts,
        // "Grooves/fill.mid" does not.
        if (name.starts_with ("grooves/") && name.size() >= 4
            && equalsIgnoringAsciiCase (name.substr (name.size() - 4), ".mid"))
            return true;
    }
    return false;
}
} // namespace halvek::sampler
