// Reading, checking and writing the measure cache file.
#include "host/measure/MeasureCacheFile.h"

#include "kit/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>

namespace halvek::drums
{
namespace
{
constexpr std::uint8_t magic[4] = {'H', 'K', 'L', 'C'};

class Reader
{
public:
    explicit Reader (std::span<const std::uint8_t> data) : bytes (data) {}

    std::size_t left() const { return bytes.size() - position; }

    template <typename T> bool read (T& value)
    {
        if (left() < sizeof (T))
            return false;
        std::uint64_t raw = 0;
        for (std::size_t i = 0; i < sizeof (T); ++i)
            raw |= (std::uint64_t)bytes[position + i] << (8 * i);
        position += sizeof (T);
        if constexpr (std::is_same_v<T, double>)
            value = std::bit_cast<double> (raw);
        else
            value = (T)raw;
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

template <typename T> void put (std::vector<std::uint8_t>& out, T value)
{
    std::uint64_t raw;
    if constexpr (std::is_same_v<T, double>)
        raw = std::bit_cast<std::uint64_t> (value);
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
    if (floatFlag > 1 || (floatFlag == 1 && bits < 32))
        return false;
    if (!(rate >= 1000.0 && rate <= 768000.0))
        return false;
    if (frames == 0 || frames > (std::uint32_t)std::numeric_limits<std::int32_t>::max())
        return false;
    const std::uint64_t dataBytes = (std::uint64_t)frames * channels * (bits / 8);
    return dataOffset <= fileSize && dataBytes <= fileSize - dataOffset;
}
} // namespace

std::optional<MeasureCacheEntries> parseMeasureCache (std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 12 || std::memcmp (bytes.data(), magic, 4) != 0)
        return std::nullopt;
    Reader reader (bytes.subspan (4));
    std::uint32_t version = 0, count = 0;
    if (!reader.read (version) || version != measureCacheVersion || !reader.read (count))
        return std::nullopt;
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
    return entries;
}

std::vector<std::uint8_t> formatMeasureCache (const MeasureCacheEntries& entries)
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
        put (out, (std::uint8_t) (entry.floatFlag != 0 ? 1 : 0));
        put (out, (std::uint64_t)entry.dataOffset);
    }
    return out;
}

void readMeasureCache (MeasureCache& cache)
{
    const auto file = openRegularFile (cache.path);
    if (file == nullptr)
        return;
    const auto size = openFileSize (file.get());
    if (!size || *size > maxMeasureCacheFileBytes)
        return;
    std::vector<std::uint8_t> bytes ((std::size_t)*size);
    if (!bytes.empty() && std::fread (bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return;
    if (auto entries = parseMeasureCache (bytes))
        cache.entries = std::move (*entries);
}

bool writeMeasureCache (MeasureCache& cache)
{
    const std::lock_guard lock (cache.mutex);
    if (!cache.dirty)
        return true;
    if (cache.path.empty())
        return false;
    const auto bytes = formatMeasureCache (cache.entries);

    std::random_device random ("/dev/urandom");
    const std::string temporary = cache.path + "." + std::to_string ((std::uint32_t)random()) + ".tmp";
    // Exclusive creation never follows a link planted at the temporary name nor reuses a file.
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < bytes.size())
    {
        const auto n = ::write (fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (std::size_t)n;
    }
    const bool closed = ::close (fd) == 0;
    if (written != bytes.size() || !closed || std::rename (temporary.c_str(), cache.path.c_str()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }
    cache.dirty = false;
    return true;
}
} // namespace halvek::drums
