// Creating, appending to and committing a kit file assembled from parts.
#include "content/downloads/PartsFile.h"

#include "content/downloads/ByteAppend.h"
#include "content/downloads/KitFileSections.h"
#include "content/downloads/PartDigest.h"
#include "content/downloads/PartFormat.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitContainerWriter.h"
#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/SealCipher.h"
#include "kit/seal/SealEnvelope.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace halvek::drums::content
{
namespace
{
// Parts are enciphered and written in pieces of this size, so no second copy of a part is made.
constexpr std::size_t writePiece = 1 << 20;

// The path opened for reading and writing as a regular file, never through a symbolic link;
// `create` makes it or empties it. Null when that cannot be done.
UniqueFile openForUpdate (const std::string& path, bool create)
{
    // c_str() would end at an embedded NUL and name a different file.
    if (path.empty() || path.find ('\0') != std::string::npos)
        return nullptr;
    // O_NONBLOCK keeps open from waiting when the path is a FIFO. It is cleared again below, once
    // fstat has shown a regular file.
    const int flags =
        O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT | O_TRUNC : 0);
    const int fd = ::open (path.c_str(), flags, 0644);
    if (fd < 0)
        return nullptr;
    struct stat info
    {
    };
    const int kept = ::fcntl (fd, F_GETFL);
    if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode) || kept < 0 ||
        ::fcntl (fd, F_SETFL, kept & ~O_NONBLOCK) != 0)
    {
        ::close (fd);
        return nullptr;
    }
    // Until fdopen succeeds the descriptor belongs to this function, so each failure path closes
    // it; afterwards closing the stream closes it too.
    auto* file = ::fdopen (fd, "r+b");
    if (file == nullptr)
        ::close (fd);
    return UniqueFile (file);
}
} // namespace

// Two keys are kept: contentKey unseals the indexes inside parts, packKey enciphers this file.
// They start out equal, and open replaces packKey with the one that parsing the header yields.
PartsFile::PartsFile (std::string path, UniqueFile file, const sampler::ContentKey& key)
    : filePath (std::move (path)), stream (std::move (file)), contentKey (key), packKey (key)
{
    // The rest of the program reads the finished kit through the key ring.
    sampler::addContentKey (key);
}

void PartsFile::fail (const std::string& problem) const
{
    throw std::runtime_error (filePath + ": " + problem);
}

// Lays out the header, then the enciphered kit name, and starts the data right behind the name. A
// header of H bytes and a name of 5 put the first part at H + 5. No index or parts table exists
// yet, so their lengths are left at their defaults.
PartsFile PartsFile::create (const std::string& path, const std::string& kitName,
                             const sampler::ContentKey& key)
{
    auto file = openForUpdate (path, true);
    if (file == nullptr)
        throw std::runtime_error (path + ": cannot write");
    PartsFile parts (path, std::move (file), key);
    parts.fields.packId = newPackId();
    parts.fields.valid = true;
    parts.fields.version = 2;
    parts.fields.stringOffset = kitFileHeaderSize;
    parts.fields.stringLength = std::uint32_t (kitName.size());
    parts.fields.dataOffset = kitFileHeaderSize + kitName.size();
    // Must be set before writeSealedAt, which enciphers with it.
    parts.keyId = sampler::packKeyId (parts.fields.packId);
    parts.endOffset = parts.fields.dataOffset;

    const auto header = headerBytes (parts.fields, key);
    parts.writeAt (0, std::string_view (reinterpret_cast<const char*> (header.data()), header.size()));
    parts.writeSealedAt (kitFileHeaderSize, kitName);
    parts.sync();
    return parts;
}

// Rebuilds the state that create and addPart keep in memory from what the last commit left:
// header, keys, end of the used bytes and parts table. Parts appended after that commit are in no
// table, so they are unknown here and the next write may land on them.
PartsFile PartsFile::open (const std::string& path, const sampler::ContentKey& key)
{
    auto file = openForUpdate (path, false);
    if (file == nullptr)
        throw std::runtime_error (path + ": cannot open");
    PartsFile parts (path, std::move (file), key);

    const auto headerRead = sampler::readRange (parts.stream.get(), 0, kitFileHeaderSize);
    if (!headerRead)
        parts.fail ("not a kit file assembled from parts");
    auto bytes = *headerRead;
    sampler::SamplesFile::KeyInfo seal;
    sampler::SamplesFile::Header header;
    try
    {
        header = sampler::SamplesFile::parseHeader (reinterpret_cast<std::uint8_t*> (bytes.data()),
                                                    bytes.size(), &seal, &key);
    }
    catch (const std::runtime_error& e)
    {
        parts.fail (e.what());
    }
    // A sample pack that is no kit container takes no parts.
    if (!header.valid || header.version < 2 || !seal.sealed ||
        (header.indexLength != 0 && header.filesLength == 0))
        parts.fail ("not a kit file assembled from parts");
    parts.packKey = seal.key;
    parts.keyId = seal.keyId;
    parts.fields = header;
    const auto& f = parts.fields;
    // Parts go behind everything the header names. In a file this class wrote that is the newest
    // table (or the end of the name before the first one); in a kit container written otherwise it
    // keeps the installed content whole until the final commit replaces it.
    std::uint64_t end = f.dataOffset;
    for (const auto& [offset, length] :
         {std::pair{f.stringOffset, std::uint64_t (f.stringLength)}, std::pair{f.dataOffset, f.dataLength},
          std::pair{f.indexOffset, f.indexLength}, std::pair{f.filesOffset, f.filesLength},
          std::pair{f.partsOffset, f.partsLength}})
    {
        // A wrapped sum would look small and could put endOffset inside content the header still
        // names, where the next part would overwrite it.
        if (length > UINT64_MAX - offset)
            parts.fail ("not a kit file assembled from parts");
        end = std::max (end, offset + length);
    }
    parts.endOffset = end;

    // A length of zero means that no table has been committed, and the list of parts stays empty.
    // The size limit is tested before the read, so a damaged length cannot ask for a huge buffer.
    if (f.partsLength != 0)
    {
        auto sealed = f.partsLength <= maxPartsTableBytes
                          ? sampler::readRange (parts.stream.get(), f.partsOffset, f.partsLength)
                          : std::nullopt;
        const auto table = sealed ? sampler::unseal (std::move (*sealed), &parts.packKey) : std::nullopt;
        if (!table)
            parts.fail ("damaged parts table");
        try
        {
            parts.parts = parsePartsTable (*table);
        }
        catch (const std::runtime_error& e)
        {
            parts.fail (e.what());
        }
    }
    return parts;
}

bool PartsFile::holds (const std::string& id) const
{
    return std::any_of (parts.begin(), parts.end(), [&] (const PartsEntry& e) { return e.id == id; });
}

const PartsEntry& PartsFile::entryFor (const std::string& id) const
{
    const auto it =
        std::find_if (parts.begin(), parts.end(), [&] (const PartsEntry& e) { return e.id == id; });
    if (it == parts.end())
        fail ("does not store part " + id);
    return *it;
}

// Appends one part at endOffset and lists it in memory only; commit makes it findable after a
// reopen. An id already held returns at once, without looking at the bytes.
void PartsFile::addPart (const std::string& id, std::string_view bytes)
{
    if (holds (id))
        return;
    if (bytes.size() > maxPartBytes)
        throw std::runtime_error (id + ": larger than a part may be");
    if (sha256Hex (bytes) != id)
        throw std::runtime_error (id + ": the bytes do not match the part's SHA-256");
    std::string error;
    // The parsed contents are discarded, as only the check matters here; a final commit reads the
    // index back from the file.
    if (!parsePart (bytes, contentKey, error))
        throw std::runtime_error (id + ": " + error);
    if (bytes.size() > UINT64_MAX - endOffset)
        fail ("too large");

    // The entry and endOffset change only after the whole write has succeeded, so after a failure
    // the next part starts at the same place.
    writeSealedAt (endOffset, bytes);
    parts.push_back ({id, endOffset, bytes.size(), false});
    endOffset += bytes.size();
}

void PartsFile::commit (bool final, const std::vector<std::string>& ids)
{
    // The table is passed as a copy, so the member list stays as it was if the commit throws.
    // Without final, ids is not used and the flags of the entries are written as they are.
    commitTable (final, ids, parts);
}

// Only the table shrinks: the bytes of dropped parts stay in the file and endOffset moves on past
// the new table. The kit's index is left alone.
void PartsFile::dropUncommitted()
{
    auto kept = parts;
    kept.erase (std::remove_if (kept.begin(), kept.end(), [] (const PartsEntry& e) { return !e.committed; }),
                kept.end());
    commitTable (false, {}, std::move (kept));
}

// Everything new goes behind endOffset first, and the header at 0, which makes it count, is
// rewritten last. Until then the old header still names the old tables, which have not been
// touched. The members follow after the last sync, so a throw leaves them describing the previous
// commit.
void PartsFile::commitTable (bool final, const std::vector<std::string>& ids, PartsTable table)
{
    auto next = fields;
    auto at = endOffset;
    if (final)
    {
        // Keyed by name, so when two parts carry the same name the later one in ids wins, and the
        // maps also write both tables in name order.
        std::map<std::string, sampler::SamplesFile::Entry> samples;
        std::map<std::string, PartContents::FileRecord> files;
        for (const auto& id : ids)
        {
            const auto& entry = entryFor (id);
            auto contents = readPartBack (entry);
            // Guards the subtraction below, which would wrap for an entry that lies before the
            // data.
            if (entry.offset < fields.dataOffset)
                fail ("part " + id + ": damaged part");
            // Offsets inside a part lie before its trailer, and the part inside the file: the
            // sums stay file positions.
            for (auto& sample : contents.samples)
            {
                // Samples count from dataOffset, files from the start of the file. With dataOffset
                // 100 and a part at 1000, offset 50 inside the part becomes 950 for a sample and
                // 1050 for a file.
                sample.dataOffset += entry.offset - fields.dataOffset;
                samples.insert_or_assign (sample.name, std::move (sample));
            }
            for (auto& file : contents.files)
            {
                file.offset += entry.offset;
                files.insert_or_assign (file.name, std::move (file));
            }
        }

        std::string index;
        appendLittleEndian (index, samples.size(), 4);
        for (const auto& [name, sample] : samples)
            index += sampleEntryBytes (sample);
        sampler::KitFileIndex filesIndex;
        for (const auto& [name, file] : files)
            filesIndex.push_back ({name, file.offset, file.length});
        auto filesTable = sampler::encodeKitFileIndex (filesIndex);
        // This table is sealed as a unit under a key id of its own, so it is written with writeAt.
        // The sample index is enciphered by file position like the parts, hence writeSealedAt.
        filesTable = sealSection (packKey, sampler::randomKeyId(), filesTable);
        // What the pack and container readers take in one piece.
        if (index.size() > sampler::SamplesFile::maxIndexBytes ||
            filesTable.size() > sampler::maxKitFileIndexLength)
            fail ("the kit's index is too large");

        writeSealedAt (at, index);
        next.indexOffset = at;
        next.indexLength = index.size();
        // The data section runs up to the new index, so it also spans older tables and parts that
        // are not in ids; the entries' offsets tell which bytes are used.
        next.dataLength = at - fields.dataOffset;
        at += index.size();
        writeAt (at, filesTable);
        next.filesOffset = at;
        next.filesLength = filesTable.size();
        at += filesTable.size();

        // The flag is set anew for each entry: a part missing from ids loses it and can then be
        // removed by dropUncommitted.
        const std::set<std::string> listed (ids.begin(), ids.end());
        for (auto& entry : table)
            entry.committed = listed.count (entry.id) != 0;
    }

    const auto sealedTable = sealSection (packKey, sampler::randomKeyId(), partsTableBytes (table));
    writeAt (at, sealedTable);
    // The tables must be on disk before the header names them; otherwise a crash could leave a
    // header that points at bytes never written.
    sync();
    next.partsOffset = at;
    next.partsLength = sealedTable.size();

    const auto header = headerBytes (next, packKey);
    writeAt (0, std::string_view (reinterpret_cast<const char*> (header.data()), header.size()));
    sync();

    fields = next;
    parts = std::move (table);
    endOffset = at + sealedTable.size();
}

// Reads only the trailer and the index of a stored part, not its sample data. Two layers come off
// the index: readDeciphered removes this file's stream, then parseSealedPartIndex opens the part's
// own envelope with contentKey.
PartContents PartsFile::readPartBack (const PartsEntry& entry) const
{
    // fail throws, so the dereferences after each check are reached only with a value.
    const auto problem = [&] (const std::string& text) { fail ("part " + entry.id + ": " + text); };
    std::string error;
    // An entry too short for a trailer yields an empty string, which partIndexSpan refuses as "not
    // a part".
    const auto trailer = entry.length >= partTrailerSize
                             ? readDeciphered (entry.offset + entry.length - partTrailerSize, partTrailerSize)
                             : std::optional<std::string> (std::string());
    if (!trailer)
        problem ("cannot read");
    const auto span = partIndexSpan (*trailer, entry.length, error);
    if (!span)
        problem (error);
    auto index = readDeciphered (entry.offset + span->position, span->length);
    if (!index)
        problem ("cannot read");
    auto contents = parseSealedPartIndex (std::move (*index), span->position, contentKey, error);
    if (!contents)
        problem (error);
    return std::move (*contents);
}

std::optional<std::string> PartsFile::readDeciphered (std::uint64_t offset, std::uint64_t length) const
{
    auto bytes = sampler::readRange (stream.get(), offset, length);
    // The stream depends on the file position, so the offset must be the one the bytes were
    // written at; any subrange can then be deciphered alone.
    if (bytes)
        sampler::applySealStream (std::span<char> (*bytes), packKey, keyId, offset);
    return bytes;
}

void PartsFile::writeAt (std::uint64_t offset, std::string_view bytes)
{
    auto* file = stream.get();
    // Clears an error or end-of-file state left by an earlier operation on the shared stream.
    std::clearerr (file);
    // The bound comes first because off_t is signed. Flushing here brings a failed write to light
    // at this call, not at a later one.
    if (offset > std::uint64_t (INT64_MAX) || ::fseeko (file, off_t (offset), SEEK_SET) != 0 ||
        std::fwrite (bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush (file) != 0)
        fail ("cannot write");
}

void PartsFile::writeSealedAt (std::uint64_t offset, std::string_view bytes)
{
    std::string piece;
    // Each piece continues the stream at its own file position: 2.5 MiB go out as pieces at
    // offset, offset + 1 MiB and offset + 2 MiB, the last of 0.5 MiB. Empty input writes nothing.
    for (std::size_t done = 0; done < bytes.size();)
    {
        const auto length = std::min (writePiece, bytes.size() - done);
        piece.assign (bytes.substr (done, length));
        sampler::applySealStream (std::span<char> (piece), packKey, keyId, offset + done);
        writeAt (offset + done, piece);
        done += length;
    }
}

void PartsFile::sync()
{
    auto* file = stream.get();
    std::clearerr (file);
    // fflush hands the buffered bytes to the system and fsync asks for them to reach the disk, so
    // the order matters.
    if (std::fflush (file) != 0 || ::fsync (::fileno (file)) != 0)
        fail ("cannot write");
}
} // namespace halvek::drums::content
