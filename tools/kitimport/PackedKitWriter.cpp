// The packed kit file, written front to back: header space, sample data, sample index, an empty
// parts table, the kit's files and their index, then the header over the space kept for it.
#include "tools/kitimport/PackedKitWriter.h"

#include "kit/container/KitContainerWriter.h"
#include "sampler/samples/LittleEndian.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::tools::kitimport
{
namespace
{
constexpr std::size_t headerSize = 128;
} // namespace

PackedKitWriter::PackedKitWriter (std::filesystem::path path) : target (std::move (path))
{
    // The temporary file must be in the target's folder, because rename cannot cross file systems.
    // mkstemp replaces the six X's in the string itself, so afterwards pattern holds the real
    // name.
    auto pattern = (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    descriptor = ::mkstemp (pattern.data());
    if (descriptor < 0)
        fail ("cannot be written (" + std::string (std::strerror (errno)) + ")");
    // mkstemp makes the file readable by its owner alone; the mode set next lets others read the
    // finished kit.
    temporary = pattern;
    ::fchmod (descriptor, 0644);
    // Zeros keep the header's place until finish knows the offsets, and put the first sample at
    // byte 128.
    const std::vector<std::uint8_t> header (headerSize, 0);
    write (header.data(), header.size());
}

PackedKitWriter::~PackedKitWriter()
{
    // finish sets the descriptor to -1 once it has closed it, so it is not closed twice.
    if (descriptor >= 0)
        ::close (descriptor);
    if (!done && !temporary.empty())
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove (temporary, ignored);
    }
}

void PackedKitWriter::fail (const std::string& problem) const
{
    throw std::runtime_error (target.string() + ": " + problem);
}

// The system may take fewer bytes than offered or be interrupted by a signal, so this loops until
// all are written. Everything appended goes through here, which makes written the current end of
// the file and the source of each offset in the index and header.
void PackedKitWriter::write (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (descriptor, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail ("cannot be written (" +
                  std::string (n < 0 ? std::strerror (errno) : "the disk took nothing") + ")");
        bytes += n;
        size -= (std::size_t)n;
        written += (std::uint64_t)n;
    }
}

void PackedKitWriter::addSample (EncodedSample sample)
{
    // Offsets count from the start of the data region, not of the file, so the first sample is at
    // 0. Its blocks follow without padding.
    sample.fields.dataOffset = written - headerSize;
    for (const auto& block : sample.blocks)
        write (block.data(), block.size());
    entries.push_back (std::move (sample.fields));
}

void PackedKitWriter::addFile (std::string name, std::string bytes)
{
    // Kept in memory until finish, because the samples must form one unbroken region. Files may
    // therefore be added before, between or after samples.
    files.push_back ({std::move (name), std::move (bytes)});
}

std::array<std::uint8_t, 16> PackedKitWriter::packId() const
{
    // The two halves start from different values and take each stamp's bytes in opposite orders.
    // The order of the samples counts, their names do not.
    std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (const auto& e : entries)
        for (int i = 0; i < 8; ++i)
        {
            a = (a ^ ((e.contentStamp >> (8 * i)) & 0xff)) * 0x100000001b3ull;
            b = (b ^ ((e.contentStamp >> (8 * (7 - i))) & 0xff)) * 0x100000001b3ull;
        }
    std::array<std::uint8_t, 16> id{};
    for (int i = 0; i < 8; ++i)
    {
        id[(std::size_t)i] = (std::uint8_t) (a >> (8 * i));
        id[(std::size_t)i + 8] = (std::uint8_t) (b >> (8 * i));
    }
    return id;
}

void PackedKitWriter::finish()
{
    // Must be taken before the index is appended, while written still marks the end of the sample
    // data.
    const std::uint64_t dataLength = written - headerSize;

    std::vector<std::uint8_t> index (4);
    sampler::le::put32 (index.data(), (std::uint32_t)entries.size());
    for (const auto& e : entries)
    {
        const auto bytes = sampler::testing::PackWriter::encodeEntry (e);
        index.insert (index.end(), bytes.begin(), bytes.end());
    }
    const std::uint64_t indexOffset = written;
    write (index.data(), index.size());

    // The parts table that a kit assembled from downloaded parts fills: none here.
    const std::uint64_t partsOffset = written;
    const std::uint8_t noParts[4] = {};
    write (noParts, sizeof noParts);

    sampler::KitFileIndex kitIndex;
    for (const auto& file : files)
    {
        // Unlike sample offsets, these count from the start of the file, and each is read just
        // before its bytes are written.
        kitIndex.push_back ({file.name, written, file.bytes.size()});
        write (file.bytes.data(), file.bytes.size());
    }
    const auto kitIndexBytes = sampler::encodeKitFileIndex (kitIndex);
    const std::uint64_t kitIndexOffset = written;
    write (kitIndexBytes.data(), kitIndexBytes.size());

    // Bytes not set below stay zero. pwrite puts the header at the start without moving the file
    // position.
    std::uint8_t header[headerSize] = {};
    std::memcpy (header, "HSMP", 4);
    sampler::le::put32 (header + 4, 2);
    const auto id = packId();
    std::memcpy (header + 12, id.data(), id.size());
    sampler::le::put64 (header + 28, headerSize); // an empty string region
    sampler::le::put32 (header + 36, 0);
    sampler::le::put64 (header + 40, indexOffset);
    sampler::le::put64 (header + 48, index.size());
    sampler::le::put64 (header + 56, headerSize);
    sampler::le::put64 (header + 64, dataLength);
    sampler::le::put64 (header + 72, kitIndexOffset);
    sampler::le::put64 (header + 80, kitIndexBytes.size());
    sampler::le::put64 (header + 88, partsOffset);
    sampler::le::put64 (header + 96, sizeof noParts);
    if (::pwrite (descriptor, header, headerSize, 0) != (ssize_t)headerSize)
        fail ("cannot be written (" + std::string (std::strerror (errno)) + ")");
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync (descriptor) != 0)
        fail ("cannot be written (" + std::string (std::strerror (errno)) + ")");
    ::close (descriptor);
    // Cleared before the rename, so that if it fails the destructor removes the temporary file
    // without closing the descriptor again.
    descriptor = -1;
    if (::rename (temporary.c_str(), target.c_str()) != 0)
        fail ("cannot take its place (" + std::string (std::strerror (errno)) + ")");
    done = true;
    // The rename lasts once the folder's own entry is on the disk.
    if (const int folder = ::open (target.parent_path().empty() ? "." : target.parent_path().c_str(),
                                   O_RDONLY | O_DIRECTORY);
        folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
}
} // namespace halvek::tools::kitimport
