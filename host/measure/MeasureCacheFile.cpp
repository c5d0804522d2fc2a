// Reading, checking and writing the measure cache file.
#include "host/measure/MeasureCacheFile.h"

#include "core/platform/SafeFileWrite.h"
#include "kit/files/RegularFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace halvek::drums
{
namespace
{
constexpr std::uint8_t magic[4] = {'H', 'K', 'L', 'C'};
constexpr std::uint8_t naturalMagic[4] = {'N', 'A', 'T', 'L'};

// A cursor over bytes it does not own, so they must outlive it. Each read checks the bytes left
// first; a failed one returns false and moves neither the position nor the target. The position
// therefore never passes the end and left() cannot wrap below zero.
class Reader
{
public:
    explicit Reader (std::span<const std::uint8_t> data) : bytes (data) {}

    std::size_t left() const { return bytes.size() - position; }

    template <typename T> bool read (T& value)
    {
        if (left() < sizeof (T))
            return false;
        // Built byte by byte, lowest first, so the result does not depend on the host's byte
        // order: 03 00 00 00 reads as 3. Floating-point values are then taken from the same bit
        // pattern, not converted from the integer.
        std::uint64_t raw = 0;
        for (std::size_t i = 0; i < sizeof (T); ++i)
            raw |= (std::uint64_t)bytes[position + i] << (8 * i);
        position += sizeof (T);
        if constexpr (std::is_same_v<T, double>)
            value = std::bit_cast<double> (raw);
        else if constexpr (std::is_same_v<T, float>)
            value = std::bit_cast<float> ((std::uint32_t)raw);
        else
            value = (T)raw;
        return true;
    }

    bool readMagic (const std::uint8_t (&expected)[4])
    {
        if (left() < 4 || std::memcmp (bytes.data() + position, expected, 4) != 0)
            return false;
        position += 4;
        return true;
    }

    bool readText (std::string& text, std::size_t length)
    {
        if (left() < length)
            return false;
        text.assign (reinterpret_cast<const char*> (bytes.data() + position), length);
        position += length;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// The inverse of Reader::read. The type of the argument alone decides how many bytes are written,
// so callers cast where the file's width or sign must be fixed. A negative value is sign-extended
// in `raw`, but only its own low bytes go out: an int32 of -1 becomes four bytes of FF.
template <typename T> void put (std::vector<std::uint8_t>& out, T value)
{
    std::uint64_t raw;
    if constexpr (std::is_same_v<T, double>)
        raw = std::bit_cast<std::uint64_t> (value);
    else if constexpr (std::is_same_v<T, float>)
        raw = std::bit_cast<std::uint32_t> (value);
    else
        raw = (std::uint64_t)value;
    for (std::size_t i = 0; i < sizeof (T); ++i)
        out.push_back ((std::uint8_t) (raw >> (8 * i)));
}

// Facts a WAV file the pool can play may have: anything else is a damaged file.
bool plausible (std::uint64_t fileSize, double rate, std::uint32_t frames, std::uint32_t channels,
                std::uint32_t bits, std::uint8_t floatFlag, std::uint64_t dataOffset)
{
    if (channels != 1 && channels != 2)
        return false;
    if (bits != 16 && bits != 24 && bits != 32)
        return false;
    // Floating-point samples are accepted at 32 bits only; 16 and 24 bits must be integer.
    if (floatFlag > 1 || (floatFlag == 1 && bits < 32))
        return false;
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too.
    if (!(rate >= 1000.0 && rate <= 768000.0))
        return false;
    // The frame count is later stored as a signed 32-bit number, so a larger one would turn
    // negative there.
    if (frames == 0 || frames > (std::uint32_t)std::numeric_limits<std::int32_t>::max())
        return false;
    // Computed in 64 bits, since frames times channels times sample bytes can exceed 32. 1000
    // stereo frames of 24 bits take 6000 bytes: a file of 6044 bytes with its data at 44 just
    // passes, with its data at 45 it fails. The offset is compared first so that the subtraction
    // cannot wrap.
    const std::uint64_t dataBytes = (std::uint64_t)frames * channels * (bits / 8);
    return dataOffset <= fileSize && dataBytes <= fileSize - dataOffset;
}
// One cell of a natural analysis; false when it is cut short or holds what no analysis gives.
bool readNaturalCell (Reader& reader, MeasureCache::NaturalCell& cell)
{
    std::int32_t length = 0;
    if (!reader.read (length) || !reader.read (cell.hasBand) || !reader.read (cell.duration) ||
        !reader.read (cell.thirdUsed))
        return false;
    // A NaN duration would slip through the `< 0` comparison, hence the separate finite test.
    if (length < 0 || cell.hasBand > 1 || cell.thirdUsed > 1 || !std::isfinite (cell.duration) ||
        cell.duration < 0.0f)
        return false;
    cell.length = length;
    for (std::size_t b = 0; b < 3; ++b)
    {
        std::uint8_t count = 0;
        // The count is held against both the per-band limit and the bytes left before the list is
        // resized, which is why the results of the level reads below can be ignored.
        if (!reader.read (cell.peaks[b]) || !reader.read (count) || count > maxMeasureCacheLevelBytes ||
            count > reader.left() || !std::isfinite (cell.peaks[b]))
            return false;
        cell.levels[b].resize (count);
        for (auto& level : cell.levels[b])
            (void)reader.read (level);
    }
    return true;
}

// The natural section after the entries, or nullopt when it is damaged; an empty map when the
// file ends after the entries.
std::optional<MeasureCacheNaturals> readNaturals (Reader& reader)
{
    MeasureCacheNaturals naturals;
    if (reader.left() == 0)
        return naturals;
    std::uint32_t count = 0;
    // The product is taken in 64 bits, so a huge count cannot wrap to a small one. A count of 10
    // needs at least 240 bytes after it, otherwise the section is given up before the loop starts.
    if (!reader.readMagic (naturalMagic) || !reader.read (count) ||
        (std::uint64_t)count * measureCacheNaturalFixedBytes > reader.left())
        return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t nameBytes = 0, cells = 0;
        std::string name;
        MeasureCache::Natural natural;
        // The cell count is checked before the resize below, so that a damaged count cannot demand
        // a large allocation: 1000 cells need at least 25000 bytes left.
        if (!reader.read (nameBytes) || nameBytes > maxMeasureCacheNameBytes ||
            !reader.readText (name, nameBytes) || !reader.read (natural.fingerprint) ||
            !reader.read (natural.fundamentalHz) || !reader.read (cells) ||
            (std::uint64_t)cells * measureCacheNaturalCellFixedBytes > reader.left())
            return std::nullopt;
        if (!std::isfinite (natural.fundamentalHz) || natural.fundamentalHz < 0.0)
            return std::nullopt;
        natural.cells.resize (cells);
        for (auto& cell : natural.cells)
            if (!readNaturalCell (reader, cell))
                return std::nullopt;
        naturals[std::move (name)] = std::move (natural);
    }
    return naturals;
}
} // namespace

// Entries are gathered in a local map, so a failure at any of them discards the whole result. The
// same reader then goes on to the natural section, which begins exactly where the last entry
// ended.
std::optional<MeasureCacheEntries> parseMeasureCache (std::span<const std::uint8_t> bytes,
                                                      MeasureCacheNaturals* naturals)
{
    // The 12 bytes are the header: magic, version and entry count, four bytes each.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), magic, 4) != 0)
        return std::nullopt;
    Reader reader (bytes.subspan (4));
    std::uint32_t version = 0, count = 0;
    if (!reader.read (version) || version != measureCacheVersion || !reader.read (count))
        return std::nullopt;
    // An entry with an empty name takes 49 bytes: 4 for the name length, 8 each for size, time,
    // rate and data offset, 4 each for frames, channels and bits, 1 for the flag. A count of 3
    // thus needs at least 147 bytes left.
    if ((std::uint64_t)count * measureCacheEntryFixedBytes > reader.left())
        return std::nullopt;

    MeasureCacheEntries entries;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t nameBytes = 0;
        if (!reader.read (nameBytes) || nameBytes > maxMeasureCacheNameBytes)
            return std::nullopt;
        std::string name;
        std::uint64_t fileSize = 0, dataOffset = 0;
        std::int64_t modified = 0;
        double rate = 0;
        std::uint32_t frames = 0, channels = 0, bits = 0;
        std::uint8_t floatFlag = 0;
        if (!reader.readText (name, nameBytes) || !reader.read (fileSize) || !reader.read (modified) ||
            !reader.read (rate) || !reader.read (frames) || !reader.read (channels) || !reader.read (bits) ||
            !reader.read (floatFlag) || !reader.read (dataOffset))
            return std::nullopt;
        // Must come before the narrowing casts below: it limits frames, channels and bits to
        // values that fit a signed 32-bit number.
        if (!plausible (fileSize, rate, frames, channels, bits, floatFlag, dataOffset))
            return std::nullopt;
        entries[std::move (name)] = MeasureCache::Entry{fileSize,
                                                        modified,
                                                        rate,
                                                        (std::int32_t)frames,
                                                        (std::int32_t)channels,
                                                        (std::int32_t)bits,
                                                        floatFlag,
                                                        (std::int64_t)dataOffset};
    }
    // A caller that passes null gets the entries alone, and whatever follows them is not looked
    // at.
    if (naturals != nullptr)
    {
        auto read = readNaturals (reader);
        *naturals = read ? std::move (*read) : MeasureCacheNaturals{};
    }
    return entries;
}

// Field order and widths must mirror parseMeasureCache, readNaturals and readNaturalCell; a change
// here needs the same change there and in the fixed byte counts the readers check against. Map
// order makes equal contents give equal bytes.
std::vector<std::uint8_t> formatMeasureCache (const MeasureCacheEntries& entries,
                                              const MeasureCacheNaturals& naturals)
{
    std::vector<std::uint8_t> out (std::begin (magic), std::end (magic));
    put (out, measureCacheVersion);
    put (out, (std::uint32_t)entries.size());
    for (const auto& [name, entry] : entries)
    {
        put (out, (std::uint32_t)name.size());
        out.insert (out.end(), name.begin(), name.end());
        put (out, entry.fileSize);
        put (out, entry.modified);
        put (out, entry.rate);
        put (out, (std::uint32_t)entry.frames);
        put (out, (std::uint32_t)entry.channels);
        put (out, (std::uint32_t)entry.bits);
        // Reduced to 0 or 1, because the reader treats any higher flag as damage and would reject
        // the whole file.
        put (out, (std::uint8_t) (entry.floatFlag != 0 ? 1 : 0));
        put (out, (std::uint64_t)entry.dataOffset);
    }
    // Ending right here is how the file says it has no natural analyses: readNaturals takes zero
    // bytes left as an empty map.
    if (naturals.empty())
        return out;
    out.insert (out.end(), std::begin (naturalMagic), std::end (naturalMagic));
    put (out, (std::uint32_t)naturals.size());
    for (const auto& [name, natural] : naturals)
    {
        put (out, (std::uint32_t)name.size());
        out.insert (out.end(), name.begin(), name.end());
        put (out, natural.fingerprint);
        put (out, natural.fundamentalHz);
        put (out, (std::uint32_t)natural.cells.size());
        for (const auto& cell : natural.cells)
        {
            // The cell's members are written without casts, so their declared types set the file's
            // widths; changing one changes the format.
            put (out, cell.length);
            put (out, cell.hasBand);
            put (out, cell.duration);
            put (out, cell.thirdUsed);
            for (std::size_t b = 0; b < 3; ++b)
            {
                // Longer lists than a reader takes are never written: the analysis makes 11.
                const auto count = std::min<std::size_t> (cell.levels[b].size(), maxMeasureCacheLevelBytes);
                put (out, cell.peaks[b]);
                put (out, (std::uint8_t)count);
                out.insert (out.end(), cell.levels[b].begin(),
                            cell.levels[b].begin() + (std::ptrdiff_t)count);
            }
        }
    }
    return out;
}

bool measureCacheHoldsEntries (const std::string& path)
{
    const auto file = openRegularFile (path);
    if (file == nullptr)
        return false;
    const auto size = openFileSize (file.get());
    std::uint8_t header[12] = {};
    // The size is at least 12 from here on, so the subtraction in the last check cannot wrap.
    if (!size || *size < sizeof (header) ||
        std::fread (header, 1, sizeof (header), file.get()) != sizeof (header))
        return false;
    Reader reader (header);
    std::uint32_t version = 0, count = 0;
    // A count of 0 passes as well, so true means that a valid header was written, not that there
    // are entries. A count of 3 needs a file of at least 12 + 147 = 159 bytes.
    return reader.readMagic (magic) && reader.read (version) && version == measureCacheVersion &&
           reader.read (count) &&
           (std::uint64_t)count * measureCacheEntryFixedBytes <= *size - sizeof (header);
}

// Takes the cache's mutex, as writeMeasureCache does, so call them one after the other and without
// holding it. A cache without a path is left alone: once dirty, it would make each write report
// failure.
void markMeasureCacheComplete (MeasureCache& cache)
{
    const std::lock_guard lock (cache.mutex);
    if (!cache.path.empty() && !juce::File (cache.path).existsAsFile())
        cache.dirty = true;
}

// Takes no lock, so it relies on the cache not being shared yet. The dirty flag is not touched:
// what was just read needs no writing back.
void readMeasureCache (MeasureCache& cache)
{
    const auto file = openRegularFile (cache.path);
    if (file == nullptr)
        return;
    const auto size = openFileSize (file.get());
    // Checked before the buffer is allocated, so the file's size cannot demand more memory than
    // the limit.
    if (!size || *size > maxMeasureCacheFileBytes)
        return;
    std::vector<std::uint8_t> bytes ((std::size_t)*size);
    if (!bytes.empty() && std::fread (bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return;
    MeasureCacheNaturals naturals;
    // Both maps are replaced only after the entries parsed. An empty file also ends up here and
    // changes nothing, as it is shorter than a header.
    if (auto entries = parseMeasureCache (bytes, &naturals))
    {
        cache.entries = std::move (*entries);
        cache.naturals = std::move (naturals);
    }
}

// The lock is held from the dirty check through the file write, so a change made under it cannot
// fall between formatting and clearing the flag; others who want the mutex wait for the disk.
// Dirtiness is tested before the path: a clean cache without a path gives true, a dirty one false.
bool writeMeasureCache (MeasureCache& cache)
{
    const std::lock_guard lock (cache.mutex);
    if (!cache.dirty)
        return true;
    if (cache.path.empty())
        return false;
    const auto bytes = formatMeasureCache (cache.entries, cache.naturals);

    // Only this process's user reads the cache.
    if (platform::replaceFileSafely (juce::File (cache.path), bytes.data(), bytes.size(), 0600).failed())
        return false;
    // Cleared only after the file was replaced, so a later call tries again after a failure.
    cache.dirty = false;
    return true;
}
} // namespace halvek::drums
