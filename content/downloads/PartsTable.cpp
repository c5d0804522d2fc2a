// Reading a kit file's parts table without a key hint, and the cache in front of it.
#include "content/downloads/PartsTable.h"

#include "content/downloads/KitFileSections.h"

#include "core/files/FileFacts.h"
#include "kit/container/KitContainer.h"
#include "kit/files/RegularFile.h"
#include "kit/seal/SealEnvelope.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace halvek::drums::content
{
namespace
{
// The outcome of one read, a missing table included, with the size and time the facts cache gave
// before that read. A failed read is thus kept too and not repeated until one of the two numbers
// changes.
struct CachedTable
{
    std::int64_t size = 0, modified = 0;
    std::optional<PartsTable> table;
};

std::mutex cacheMutex;
std::map<juce::String, CachedTable> cache;
} // namespace

std::optional<PartsTable> readPartsTable (const std::string& path)
{
    const auto file = openRegularFile (path);
    if (file == nullptr)
        return std::nullopt;
    auto bytes = sampler::readRange (file.get(), 0, kitFileHeaderSize);
    if (!bytes)
        return std::nullopt;
    try
    {
        sampler::SamplesFile::KeyInfo seal;
        const auto header = sampler::SamplesFile::parseHeader (
            reinterpret_cast<std::uint8_t*> (bytes->data()), bytes->size(), &seal, nullptr);
        if (!header.valid || header.version < 2 || !seal.sealed)
            return std::nullopt;
        if (header.indexLength != 0 && header.filesLength == 0)
            return std::nullopt;
        // A sealed file without a table is a valid answer, an empty table rather than nothing; a
        // newly created file is in this state.
        if (header.partsLength == 0)
            return PartsTable{};
        // The length is the file's own claim, so it is bounded before that many bytes are read.
        if (header.partsLength > maxPartsTableBytes)
            return std::nullopt;
        auto sealed = sampler::readRange (file.get(), header.partsOffset, header.partsLength);
        auto table = sealed ? sampler::unseal (std::move (*sealed), &seal.key) : std::nullopt;
        if (!table)
            return std::nullopt;
        return parsePartsTable (*table);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

std::optional<PartsTable> partsTableOf (const juce::File& file)
{
    const auto facts = FileFacts::instance()->get (file);
    const auto key = file.getFullPathName();
    {
        const std::lock_guard lock (cacheMutex);
        if (const auto it = cache.find (key);
            it != cache.end() && it->second.size == facts.size && it->second.modified == facts.modified)
            return it->second.table;
    }
    // The facts were taken before this read: if the file changes in between, the entry carries the
    // old numbers and is read again once the new ones are reported. Two threads may read the same
    // file at once; the later to lock overwrites the slot.
    CachedTable fresh{facts.size, facts.modified, readPartsTable (key.toStdString())};
    const std::lock_guard lock (cacheMutex);
    auto& slot = cache[key];
    slot = std::move (fresh);
    return slot.table;
}
} // namespace halvek::drums::content
