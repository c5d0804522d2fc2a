// One open kit file assembled from parts, as the download thread writes it: created or reopened,
// parts appended as they arrive, a parts table committed after each, and a final commit that
// makes the file a complete kit (sample index, files table). The file is a sealed version 2
// sample pack: everything from byte 128 to the end of its data is enciphered by file position
// under its pack's key, and its tables carry the seal envelope. It is written append-only and
// its 128-byte header last, after the sections it names are synced, so the file stays readable
// (with its previous content) at every moment. Errors are std::runtime_error "path: problem".
// Used by one thread at a time.
#pragma once

#include "content/downloads/KitFileFormat.h"

#include "kit/files/RegularFile.h"
#include "kit/seal/ContentKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::drums::content
{
class PartsFile
{
public:
    // Reopens a kit file assembled from parts ("cannot open", "not a kit file assembled from
    // parts", "damaged parts table", "sealed with a key this build does not have").
    static PartsFile open (const std::string& path, const sampler::ContentKey& contentKey);
    // Creates the file, or empties what the path held: header and the sealed kit name, no table.
    static PartsFile create (const std::string& path, const std::string& kitName,
                             const sampler::ContentKey& contentKey);

    PartsFile (PartsFile&&) noexcept = default;
    PartsFile& operator= (PartsFile&&) noexcept = default;
    ~PartsFile() = default;

    // Appends a part whose bytes must hash to its id (SHA-256, lower-case hex) and check out as a
    // part; nothing happens when the table lists the id already. Not synced: the commit that
    // follows syncs. Throws the id, ": " and the problem.
    void addPart (const std::string& id, std::string_view bytes);

    // Writes a new parts table and then the header. A final commit first builds the sample index
    // and the files table from the listed parts (a later part wins a name) and marks exactly those
    // parts committed. A failure leaves the object, and what the header on disk names, as before.
    void commit (bool final, const std::vector<std::string>& ids);

    // Forgets every part no final commit accepted (their bytes stay, unreferenced) and commits.
    void dropUncommitted();

    const PartsEntry& entryFor (const std::string& id) const;
    bool holds (const std::string& id) const;

    // Seeks and writes (then flushes), and flushes and fsyncs: "cannot write" on any failure.
    void writeAt (std::uint64_t offset, std::string_view bytes);
    void sync();

    const std::string& path() const { return filePath; }
    const KitFileHeader& header() const { return fields; }
    const PartsTable& table() const { return parts; }
    // Where the next part or table is written.
    std::uint64_t end() const { return endOffset; }

private:
    PartsFile (std::string path, UniqueFile file, const sampler::ContentKey& contentKey);

    [[noreturn]] void fail (const std::string& problem) const;
    void commitTable (bool final, const std::vector<std::string>& ids, PartsTable table);
    // Writes the bytes enciphered for their file position, in bounded pieces.
    void writeSealedAt (std::uint64_t offset, std::string_view bytes);
    std::optional<std::string> readDeciphered (std::uint64_t offset, std::uint64_t length) const;
    PartContents readPartBack (const PartsEntry& entry) const;

    std::string filePath;
    UniqueFile stream;
    sampler::ContentKey contentKey; // unseals the parts' indexes
    sampler::ContentKey packKey;    // seals this file: the key that fits its header
    std::uint64_t keyId = 0;        // of the pack id
    KitFileHeader fields;
    PartsTable parts;
    std::uint64_t endOffset = 0;
};
} // namespace halvek::drums::content
