// Opening and checking a sample pack: header, regions, string region and index.
#include "sampler/samples/SamplesFile.h"

#include "sampler/samples/FileStamp.h"
#include "sampler/samples/LittleEndian.h"
#include "sampler/samples/PositionedRead.h"

#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/PackHeaderSeal.h"
#include "kit/seal/SealCipher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace halvek::sampler
{
namespace
{
// Opens a sample pack by reading its fixed header, checking the string, index and data regions
// against the file size, and loading the string region and index into memory; sample data stays on
// disk and is reached through readAt. The order in open matters: parseHeader settles the key
// first, because readAt needs it to unseal the two regions, and readIndexEntry then turns the
// index bytes into entries one at a time. Problems travel as exceptions without a path, which open
// puts in front before passing them on. The object owns the descriptor, so a failure midway closes
// it too.
constexpr std::uint8_t magic[4] = { 'H', 'S', 'M', 'P' };

// Carries a problem text from fail to the handler in open. It does not derive from
// std::runtime_error, so the inner handler around parseHeader and the one for index errors do not
// take it.
struct OpenError
{
    std::string message;
};

[[noreturn]] void fail (std::string message) { throw OpenError { std::move (message) }; }

// A region lies inside the file when its offset and length fit without overflow.
bool regionFits (std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    // The subtraction cannot wrap once the first test holds, while offset + length could. With
    // size 100, offset 90 and length 20 fail, because only 10 bytes remain.
    return offset <= size && length <= size - offset;
}

// Smallest and largest byte counts a FLAC frame of `frames` frames can take: the shortest frame
// header, at least a byte per subframe and the footer; verbatim subframes (with one extra bit of
// side channel) and a generous header allowance at most.
std::uint64_t smallestFlacFrame (const SamplesFile::Entry& e) { return 6 + e.channels + 2; }

std::uint64_t largestFlacFrame (const SamplesFile::Entry& e, int frames)
{
    // For 4096 stereo frames of 16 bits a subframe takes at most 2 + (4096 * 17 + 7) / 8 = 8706
    // bytes, so the limit is 32 + 2 * 8706 = 17444.
    return 32 + (std::uint64_t) e.channels * (2 + ((std::uint64_t) frames * (e.bits + 1) + 7) / 8);
}
} // namespace

int SamplesFile::Entry::framesInBlock (int k) const
{
    // Multiplied in 64 bits, as the product could overflow an int. With 10000 frames in blocks of
    // 4096, block 2 starts at 8192 and holds 1808; a block past the end holds 0, not a negative
    // count.
    const auto start = (std::int64_t) k * framesPerBlock;
    return (int) std::max<std::int64_t> (0, std::min<std::int64_t> (framesPerBlock, frames - start));
}

std::uint64_t SamplesFile::Entry::blockLength (int k) const
{
    // The table stores only where blocks start, so a block ends where the next begins and the last
    // one ends at dataLength. k must be a valid block number.
    const auto end = k + 1 < blockCount() ? (std::uint64_t) blockOffsets[(std::size_t) k + 1] : dataLength;
    return end - blockOffsets[(std::size_t) k];
}

SamplesFile::~SamplesFile()
{
    if (fd >= 0)
        ::close (fd);
}

std::optional<std::size_t> SamplesFile::find (const std::string& name) const
{
    const auto it = byName.find (name);
    if (it == byName.end())
        return std::nullopt;
    return it->second;
}

const SamplesFile::Entry* SamplesFile::entry (const std::string& name) const
{
    const auto position = find (name);
    // The pointer leads into list, which does not change after open, so it stays good as long as
    // this object lives.
    return position ? &list[*position] : nullptr;
}

bool SamplesFile::readAt (std::uint64_t offset, void* buffer, std::size_t length) const
{
    if (length == 0)
        return true;
    if (! preadExactly (fd, buffer, length, offset))
        return false;
    // The seal stream is positioned by the absolute file offset, so any range can be unsealed
    // without reading what lies before it. An offset relative to a region would give wrong bytes.
    if (keyInfo.sealed)
        applySealStream (std::span (static_cast<std::uint8_t*> (buffer), length), keyInfo.key, keyInfo.keyId, offset);
    return true;
}

// Works on the caller's buffer, so parsing the same sealed bytes twice would apply the stream
// twice. A short buffer, wrong magic or unknown version comes back with valid false, and keyOut is
// written only when the header is valid.
SamplesFile::Header SamplesFile::parseHeader (std::uint8_t* bytes, std::size_t length, KeyInfo* keyOut,
                                              const ContentKey* keyHint)
{
    Header header;
    if (bytes == nullptr || length < headerSize || std::memcmp (bytes, magic, 4) != 0)
        return header;
    const auto version = le::u32 (bytes + 4);
    if (version != 1 && version != 2)
        return header;

    KeyInfo info;
    if ((bytes[8] & packSealedFlag) != 0)
    {
        info.sealed = true;
        info.keyId = packKeyId (std::span<const std::uint8_t, 16> (bytes + packIdOffset, 16));
        const auto check = le::u64 (bytes + packKeyCheckOffset);
        // The hint goes first and spares the lookup; one that does not fit is passed over without
        // an error.
        if (keyHint != nullptr && keyFits (*keyHint, info.keyId, check))
            info.key = *keyHint;
        else if (const auto found = findContentKey (info.keyId, check))
            info.key = *found;
        else
            throw std::runtime_error ("sealed with a key this build does not have");
        // This must come before the offsets and lengths are read, since they lie in the sealed
        // range.
        applySealStream (std::span (bytes + packSealedBegin, packSealedEnd - packSealedBegin), info.key, info.keyId,
                         packSealedBegin);
    }

    header.version = version;
    header.flags = le::u32 (bytes + 8);
    std::memcpy (header.packId.data(), bytes + 12, 16);
    header.stringOffset = le::u64 (bytes + 28);
    header.stringLength = le::u32 (bytes + 36);
    header.indexOffset = le::u64 (bytes + 40);
    header.indexLength = le::u64 (bytes + 48);
    header.dataOffset = le::u64 (bytes + 56);
    header.dataLength = le::u64 (bytes + 64);
    // In version 1 these four fields keep their 0.
    if (version == 2)
    {
        header.filesOffset = le::u64 (bytes + 72);
        header.filesLength = le::u64 (bytes + 80);
        header.partsOffset = le::u64 (bytes + 88);
        header.partsLength = le::u64 (bytes + 96);
    }
    header.valid = true;
    if (keyOut != nullptr)
        *keyOut = info;
    return header;
}

// Reads the fields in stored order first and checks them against each other afterwards. After a
// throw the cursor stands partway through an entry, so the rest of the index cannot be read from
// it.
SamplesFile::Entry SamplesFile::readIndexEntry (Cursor& cursor)
{
    // Hands out the next n bytes and moves past them. Comparing n with what remains keeps a large
    // n from wrapping the sum.
    const auto need = [&cursor] (std::size_t n) {
        if (cursor.position > cursor.length || n > cursor.length - cursor.position)
            throw std::runtime_error ("damaged index");
        const auto* p = cursor.bytes + cursor.position;
        cursor.position += n;
        return p;
    };

    Entry e;
    const auto nameLength = le::u16 (need (2));
    const auto* name = need (nameLength);
    e.name.assign (reinterpret_cast<const char*> (name), nameLength);
    e.codec = *need (1);
    e.channels = *need (1);
    e.bits = *need (1);
    e.floatFlag = *need (1) != 0;
    e.rate = le::f64 (need (8));
    const auto frames = le::u32 (need (4));
    // A count of 2^31 or more turns negative here and is refused by the e.frames >= 0 test below.
    e.frames = (std::int32_t) frames;
    const auto framesPerBlock = le::u32 (need (4));
    const auto blockCount = le::u32 (need (4));
    e.dataOffset = le::u64 (need (8));
    if (blockCount > cursor.length)
        throw std::runtime_error ("damaged index");
    // Both block tables must be present before anything is sized by the count.
    if (cursor.length - cursor.position < (std::uint64_t) blockCount * 8 + 8)
        throw std::runtime_error ("damaged index");
    // A block takes 4 bytes here and 4 in the peak table, and the 8 bytes of dataLength lie
    // between the tables: hence blockCount * 8 + 8 above.
    e.blockOffsets.resize (blockCount);
    for (auto& offset : e.blockOffsets)
        offset = le::u32 (need (4));
    e.dataLength = le::u64 (need (8));
    e.blockPeaks.resize (blockCount);
    for (auto& peak : e.blockPeaks)
        peak = le::f32 (need (4));
    e.sizeStamp = le::u64 (need (8));
    e.reserved = le::u64 (need (8));
    e.contentStamp = le::u64 (need (8));

    // A framesPerBlock of 0 is stopped here, before the division below, and a NaN rate fails its
    // comparison.
    bool ok = e.codec <= 1 && (e.channels == 1 || e.channels == 2)
           && (e.bits == 16 || e.bits == 24 || e.bits == 32) && (! e.floatFlag || e.bits == 32)
           && framesPerBlock >= 1 && framesPerBlock <= 65535 && e.frames >= 0 && e.rate >= 1000.0
           && e.rate <= 768000.0;
    if (ok)
    {
        e.framesPerBlock = (std::int32_t) framesPerBlock;
        // Rounds up: 10000 frames in blocks of 4096 need (10000 + 4095) / 4096 = 3 blocks, and 0
        // frames need none.
        ok = blockCount == (std::uint32_t) (frames + framesPerBlock - 1) / framesPerBlock;
    }
    // Falling offsets must be ruled out before blockLength is called below, where the subtraction
    // would wrap.
    for (std::size_t k = 1; ok && k < e.blockOffsets.size(); ++k)
        ok = e.blockOffsets[k] >= e.blockOffsets[k - 1];
    if (ok && ! e.blockOffsets.empty())
        ok = e.dataLength >= e.blockOffsets.back();
    // Every block's stored length must fit the frames it claims, so nothing later is sized by a
    // frame count that the file's bytes do not back.
    for (int k = 0; ok && k < e.blockCount(); ++k)
    {
        // A PCM block must match to the byte, so 4096 stereo frames of 16 bits take exactly 16384;
        // a FLAC block only has to lie between the two bounds.
        const auto bytes = e.blockLength (k);
        const auto blockFrames = e.framesInBlock (k);
        ok = std::isfinite (e.blockPeaks[(std::size_t) k]);
        if (ok && e.codec == 0)
            ok = bytes == (std::uint64_t) blockFrames * (std::uint64_t) e.frameBytes();
        else if (ok)
            ok = bytes >= smallestFlacFrame (e) && bytes <= largestFlacFrame (e, blockFrames);
    }
    if (! ok)
        throw std::runtime_error ("damaged index entry " + e.name);
    return e;
}

std::shared_ptr<const SamplesFile> SamplesFile::open (const std::string& path, const ContentKey* keyHint)
{
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<SamplesFile> file (new SamplesFile());
    file->filePath = path;
    try
    {
        const auto stamp = fileStampOf (path);
        if (! stamp)
            fail ("cannot open");
        file->size = stamp->size;
        file->modified = stamp->modified;
        file->fd = openRegularFileDescriptor (path);
        if (file->fd < 0)
            fail ("cannot open");

        if (file->size < headerSize)
            fail ("not a .hsamples file");
        std::uint8_t header[headerSize];
        // The magic is tested here as well as in parseHeader, so that a foreign file gets this
        // message and an invalid header below can only mean the version.
        if (! preadExactly (file->fd, header, headerSize, 0) || std::memcmp (header, magic, 4) != 0)
            fail ("not a .hsamples file");

        Header parsed;
        try
        {
            parsed = parseHeader (header, headerSize, &file->keyInfo, keyHint);
        }
        catch (const std::runtime_error& e)
        {
            fail (e.what());
        }
        if (! parsed.valid)
            fail ("unsupported .hsamples version");

        file->formatVersion = parsed.version;
        file->flagsWord = parsed.flags;
        file->id = parsed.packId;
        file->dataOffset = parsed.dataOffset;

        if (! regionFits (parsed.stringOffset, parsed.stringLength, file->size)
            || ! regionFits (parsed.indexOffset, parsed.indexLength, file->size)
            || ! regionFits (parsed.dataOffset, parsed.dataLength, file->size))
            fail ("truncated");
        if (parsed.stringLength > maxStringRegionBytes)
            fail ("string region too large");
        if (parsed.indexLength > maxIndexBytes)
            fail ("index too large");

        file->strings.resize (parsed.stringLength);
        std::vector<std::uint8_t> index ((std::size_t) parsed.indexLength);
        if (! file->readAt (parsed.stringOffset, file->strings.data(), file->strings.size())
            || ! file->readAt (parsed.indexOffset, index.data(), index.size()))
            fail ("cannot read");

        // The first 4 bytes are the entry count. An entry takes more than one byte, so a count
        // above the index size cannot be true.
        if (index.size() < 4 || le::u32 (index.data()) > index.size())
            fail ("damaged index");
        const auto count = le::u32 (index.data());
        Cursor cursor { index.data(), index.size(), 4 };
        // An entry takes at least 66 bytes, so the reservation stays within what the index holds.
        file->list.reserve (std::min<std::size_t> (count, (index.size() - 4) / 66));
        for (std::uint32_t i = 0; i < count; ++i)
        {
            auto e = readIndexEntry (cursor);
            // Entry offsets are relative to the data region, so they are checked against its
            // length, again without a sum that could wrap.
            if (e.dataOffset > parsed.dataLength || e.dataLength > parsed.dataLength - e.dataOffset)
                throw std::runtime_error ("damaged index entry " + e.name);
            // A later entry takes over a shared name, and the earlier one stays reachable by
            // position only. This line must precede the push_back: it needs the size before the
            // entry is added and the name before it is moved away.
            file->byName[e.name] = file->list.size();
            file->list.push_back (std::move (e));
        }
    }
    catch (const OpenError& e)
    {
        throw std::runtime_error (path + ": " + e.message);
    }
    catch (const std::runtime_error& e) // the index reader's own texts
    {
        throw std::runtime_error (path + ": " + e.what());
    }
    catch (const std::bad_alloc&) // within the caps, yet more than the process could get
    {
        throw std::runtime_error (path + ": not enough memory");
    }
    return file;
}
} // namespace halvek::sampler
