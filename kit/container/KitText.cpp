// Seal-aware reading of kit texts from plain files and container entries.
#include "kit/container/KitText.h"

#include "kit/container/KitContainer.h"
#include "kit/files/RegularFile.h"
#include "kit/seal/SealEnvelope.h"

#include <stdexcept>

namespace halvek::sampler
{
namespace
{
// Fetches kit text from a plain file or a container entry and removes its seal. readKitText tries
// the path as a container, then as a regular file, and finally splits it into container and entry.
// Each failure returns nullopt and, if the caller passed a string for it, one of the fixed
// messages.
constexpr std::size_t readChunkSize = 65536;

std::optional<std::string> fail (std::string* error, const char* message)
{
    if (error != nullptr)
        *error = message;
    return std::nullopt;
}

// The whole file in chunks, refusing it once it passes the cap (it may grow while it is read).
std::optional<std::string> readWholeFile (std::FILE* file, bool& tooLarge)
{
    tooLarge = false;
    if (std::fseek (file, 0, SEEK_SET) != 0)
        return std::nullopt;
    std::string bytes;
    for (;;)
    {
        // A 70000-byte file takes two rounds, 65536 and then 4464 bytes, and the short read ends
        // the loop. Checking the size before each round keeps the buffer within the cap plus one
        // chunk.
        const auto had = bytes.size();
        if (had > maxKitTextSize)
        {
            tooLarge = true;
            return std::nullopt;
        }
        bytes.resize (had + readChunkSize);
        const auto got = std::fread (bytes.data() + had, 1, readChunkSize, file);
        bytes.resize (had + got);
        if (got < readChunkSize)
            break;
    }
    // A short read means either end of file or a failure, and only ferror tells them apart.
    if (std::ferror (file) != 0)
        return std::nullopt;
    if (bytes.size() > maxKitTextSize)
    {
        tooLarge = true;
        return std::nullopt;
    }
    return bytes;
}
} // namespace

std::optional<std::string> readKitFileEntry (const std::string& containerPath, const std::string& entryName,
                                             std::string* error)
{
    const auto file = openRegularFile (containerPath);
    if (file == nullptr)
        return fail (error, cannotOpenMessage);

    std::optional<KitFileIndex> index;
    try
    {
        index = readContainerIndex (file.get());
    }
    catch (const std::runtime_error& e)
    {
        if (error != nullptr)
            *error = e.what();
        return std::nullopt;
    }
    // A file that is no container has no index and is reported like a missing entry. The pointer
    // refers into index, which must stay alive until the entry is read.
    const auto* entry = index ? findKitFileEntry (*index, entryName) : nullptr;
    if (entry == nullptr)
        return fail (error, notInKitFileMessage);
    // Checked before readContainerEntry allocates room for the entry.
    if (entry->dataSize > maxKitTextSize)
        return fail (error, kitTextTooLargeMessage);

    auto bytes = readContainerEntry (file.get(), *entry);
    if (! bytes)
        return fail (error, damagedKitFileMessage);
    // Two layers can apply: the pack's cipher, already removed by readContainerEntry, and the
    // entry's own envelope, opened here.
    auto text = unseal (std::move (*bytes), nullptr);
    if (! text)
        return fail (error, sealedKitFileMessage);
    return text;
}

bool splitContainerPath (const std::string& path, std::string& containerPath, std::string& entryName)
{
    if (path.size() < 2)
        return false;
    // For "/a/b.hkit/grooves/x.mid" the first candidate is "/a/b.hkit/grooves", which is no
    // container; the next, "/a/b.hkit", is, leaving "grooves/x.mid". The length check above keeps
    // size() - 2 from wrapping, and the outputs are written only on success.
    for (auto at = path.size() - 2; at >= 1; --at)
    {
        if (path[at] != '/' && path[at] != '\\')
            continue;
        auto container = path.substr (0, at);
        if (! isKitContainer (container))
            continue;
        auto entry = path.substr (at + 1);
        for (auto& c : entry)
            if (c == '\\')
                c = '/';
        containerPath = std::move (container);
        entryName = std::move (entry);
        return true;
    }
    return false;
}

std::optional<std::string> readKitText (const std::string& path, std::string* error)
{
    if (isKitContainer (path))
        return readKitFileEntry (path, "kit", error);

    // Once a regular file opens, its outcome is final; splitting is tried only for paths that do
    // not open.
    if (const auto file = openRegularFile (path))
    {
        try
        {
            // A pack whose sealed header no key opens is sealed content, not text.
            packIndexLocation (file.get());
        }
        catch (const std::runtime_error& e)
        {
            if (error != nullptr)
                *error = e.what();
            return std::nullopt;
        }
        bool tooLarge = false;
        auto bytes = readWholeFile (file.get(), tooLarge);
        if (! bytes)
            return fail (error, tooLarge ? kitTextTooLargeMessage : cannotOpenMessage);
        auto text = unseal (std::move (*bytes), nullptr);
        if (! text)
            return fail (error, sealedKitFileMessage);
        return text;
    }

    std::string containerPath, entryName;
    if (splitContainerPath (path, containerPath, entryName))
        return readKitFileEntry (containerPath, entryName, error);
    return fail (error, cannotOpenMessage);
}
} // namespace halvek::sampler
