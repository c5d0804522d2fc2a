// The per-kit sample pool: pack records and head arenas, placeholders, loading and sharing.
#include "sampler/samples/SamplePool.h"

#include "sampler/samples/BlockDecoding.h"
#include "sampler/samples/ConvertSamples.h"
#include "sampler/samples/ReadWavFormat.h"
#include "sampler/samples/SplitPackPath.h"
#include "sampler/samples/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace halvek::sampler
{
namespace
{
// The stored format, stamps and place of a pack entry, as a sample of the pool records them.
void describePackEntry (SampleData& sample, const std::shared_ptr<const SamplesFile>& pack,
                        const SamplesFile::Entry& entry)
{
    sample.rate = entry.rate;
    sample.channelCount = entry.channels;
    sample.bits = entry.bits;
    sample.floatFlag = entry.floatFlag;
    sample.stampA = entry.sizeStamp;
    sample.stampB = entry.contentStamp;
    sample.pack = pack;
    // The pointer leads into the pack's own index, so it has to be set together with the handle
    // above that keeps the index alive.
    sample.entry = &entry;
}

// A sample whose channels read the storage of a shared sample, which it keeps alive.
std::shared_ptr<SampleData> viewOf (const std::shared_ptr<const SampleData>& shared)
{
    auto view = std::make_shared<SampleData>();
    view->rate = shared->rate;
    view->frames = shared->frames;
    view->path = shared->path;
    view->dataOffset = shared->dataOffset;
    view->channelCount = shared->channelCount;
    view->bits = shared->bits;
    view->floatFlag = shared->floatFlag;
    view->stampA = shared->stampA;
    view->stampB = shared->stampB;
    view->pack = shared->pack;
    view->entry = shared->entry;
    for (const auto& source : shared->channels)
    {
        auto& channel = view->channels.emplace_back();
        channel.format = source.format;
        channel.frames = source.frames;
        channel.scale = source.scale;
        // Only the address is taken: the view's own vectors stay empty, and its channels read the
        // memory of the shared sample.
        channel.data = source.samples();
    }
    // This reference keeps the addresses taken above valid for as long as the view exists.
    view->shared = shared;
    return view;
}

bool sameStamp (const SampleData& sample, const FileStamp& stamp)
{
    // The modification time is signed in the stamp but kept unsigned in the sample, so the
    // comparison needs the same cast that stored it.
    return sample.stampA == stamp.size && sample.stampB == (std::uint64_t) stamp.modified;
}
} // namespace

SamplePool::SamplePool (const Settings& settings) : config (settings) {}

SampleLoadSettings SamplePool::loadSettings() const
{
    return { config.storageFormat, config.trimDb, config.preloadFrames, config.measureCache };
}

std::string SamplePool::settingsSuffix() const
{
    // The suffix holds the settings that shape a loaded sample, so that pools with different ones
    // never share a registry entry. The defaults give "|1|90.000000|16384".
    char trim[64];
    std::snprintf (trim, sizeof trim, "%.6f", (double) config.trimDb);
    return "|" + std::to_string (config.storageFormat) + "|" + trim + "|" + std::to_string (config.preloadFrames);
}

void SamplePool::countLoaded (const SampleData& sample)
{
    if (config.progress != nullptr)
    {
        config.progress->samplesObtained.fetch_add (1);
        config.progress->bytesLoaded.fetch_add (sample.headBytes());
    }
}

// For a sample that was already loaded: it counts as obtained but adds no bytes, since its head is
// in memory already.
void SamplePool::countObtained()
{
    if (config.progress != nullptr)
        config.progress->samplesObtained.fetch_add (1);
}

// Takes poolMutex, which is not recursive, so callers must not hold it. That is why load erases
// its old failure directly once it has the lock.
void SamplePool::rememberOutcome (const std::string& path, const std::string* error)
{
    const std::lock_guard lock (poolMutex);
    if (error != nullptr)
        failed[path] = *error;
    else
        failed.erase (path);
}

void SamplePool::recordFailure (const std::string& path, const std::string& text) { rememberOutcome (path, &text); }

void SamplePool::purgeUnused()
{
    const std::unique_lock lock (poolMutex, std::try_to_lock);
    if (! lock.owns_lock())
        return;
    std::erase_if (entries, [this] (const auto& item) {
        // New holders copy the pointer out of the map under this lock, so a count of one means
        // that the map is the last owner and nobody can join meanwhile.
        if (item.second.use_count() > 1)
            return false;
        // The set holds bare addresses. One left behind after its sample is freed could match a
        // later sample allocated at the same place, which would then pass for pending.
        pending.erase (item.second.get());
        return true;
    });
    // Runs after the samples are dropped, because they may have held the last reference to a pack
    // or an arena. The registry follows for the same reason: dropped views release their shared
    // samples.
    std::erase_if (packs, [] (const auto& item) { return item.second.pack.expired() && item.second.arena.expired(); });
    if (config.shared != nullptr)
        config.shared->purgeUnused();
}

std::size_t SamplePool::entryCount() const
{
    const std::lock_guard lock (poolMutex);
    return entries.size();
}

std::uint64_t SamplePool::residentBytes()
{
    const std::unique_lock lock (poolMutex, std::try_to_lock);
    // The fallback needs no lock of its own because the stored total is used on the message thread
    // alone.
    if (! lock.owns_lock())
        return lastResidentBytes;
    std::uint64_t total = 0;
    for (const auto& [path, sample] : entries)
        if (sample != nullptr)
            total += sample->headBytes();
    lastResidentBytes = total;
    return total;
}

std::uint64_t SamplePool::headBytes (int preloadFrames)
{
    const std::unique_lock lock (poolMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        // The estimates have their own mutex so that they can be read while a loading thread holds
        // the pool. Where both are needed, poolMutex is taken first; keep that order.
        const std::lock_guard estimates (estimateMutex);
        const auto found = headEstimates.find (preloadFrames);
        return found != headEstimates.end() ? found->second : 0;
    }
    const auto bytesPerSample = (std::uint64_t)bytesPerStoredSample (config.storageFormat);
    std::uint64_t total = 0;
    for (const auto& [path, sample] : entries)
    {
        if (sample == nullptr)
            continue;
        // A placeholder has 0 frames until it is loaded, so it adds nothing to the estimate before
        // then.
        const auto frames = (std::uint64_t)std::max (sample->frames, 0);
        // A stereo sample of 100000 frames at a preload of 16384 in the 24-bit format counts 3 *
        // 16384 * 2 = 98304 bytes. The rounding of each channel to 64 bytes, as done in
        // decodePacked, is not included.
        const auto head = preloadFrames > 0 && (std::uint64_t)preloadFrames < frames
                              ? (std::uint64_t)preloadFrames
                              : frames;
        const auto channels = std::max<std::uint64_t> (sample->channels.size(), sample->channelCount);
        total += bytesPerSample * head * channels;
    }
    const std::lock_guard estimates (estimateMutex);
    headEstimates[preloadFrames] = total;
    return total;
}

std::map<std::string, std::string> SamplePool::failures() const
{
    const std::lock_guard lock (poolMutex);
    return failed;
}

std::shared_ptr<const SamplesFile> SamplePool::openPack (const std::string& packPath)
{
    // The lock is held while the file is opened, so two threads asking for the same pack end up
    // with one handle. Handles are compared by address elsewhere, so a second one for an unchanged
    // file would make its samples look outdated.
    const std::lock_guard lock (poolMutex);
    auto& record = packs[packPath];
    auto live = record.pack.lock();
    const auto stamp = fileStampOf (packPath);
    // A pack whose file can no longer be queried stays in use.
    if (live == nullptr
        || (stamp && (stamp->size != live->fileSize() || stamp->modified != live->modificationTime())))
    {
        live = SamplesFile::open (packPath);
        record.pack = live;
        // Heads of the reopened pack go to a new arena. Samples of the former one are unaffected,
        // as each keeps its arena alive through its own head pointer.
        record.arena.reset();
    }
    return live;
}

std::optional<WavFormat> SamplePool::cachedWavFormat (const std::string& path, const FileStamp& stamp) const
{
    const auto facts = currentCacheRecord (config.measureCache, path, stamp);
    // Facts no WAV load records (a damaged or foreign cache) send the caller to the file itself.
    if (! facts || facts->channels < 1 || facts->channels > 2 || ! (facts->rate > 0.0))
        return std::nullopt;
    WavFormat format;
    format.rate = facts->rate;
    format.channels = facts->channels;
    return format;
}

std::shared_ptr<SampleData> SamplePool::entryFor (const std::string& path)
{
    std::string packPath, entryName;
    const bool packed = splitPackPath (path, packPath, entryName);
    std::shared_ptr<const SamplesFile> pack;
    if (packed)
        pack = openPack (packPath);

    // A packed entry is current only for the very handle that openPack returned, so a reopened
    // pack outdates all its entries. A plain file is not checked against its stamp here; get does
    // that.
    const auto isCurrent = [&] (const SampleData& sample) { return packed ? sample.pack == pack : sample.pack == nullptr; };
    {
        const std::lock_guard lock (poolMutex);
        if (const auto it = entries.find (path); it != entries.end() && isCurrent (*it->second))
            return it->second;
    }

    // Built without the lock, since reading a file's format may take long. The placeholder is
    // therefore only a proposal until the slot is checked again below.
    auto placeholder = std::make_shared<SampleData>();
    placeholder->path = path;
    if (packed)
    {
        const auto* entry = pack->entry (entryName);
        if (entry == nullptr)
            throw std::runtime_error (path + ": not in " + packPath);
        describePackEntry (*placeholder, pack, *entry);
    }
    else
    {
        const auto stamp = fileStampOf (path);
        // An unchanged file that the measure cache describes is not opened here: its rate and
        // channels are the cache's, as its load takes them. One that cannot be read is opened, and
        // fails here as any unreadable file does.
        const auto known = stamp && ::access (path.c_str(), R_OK) == 0 ? cachedWavFormat (path, *stamp) : std::nullopt;
        const auto format = known ? *known : readWavFormat (path);
        if (format.channels < 1)
            throw std::runtime_error (path + ": not a readable WAVE file");
        if (format.channels > 2)
            throw std::runtime_error (path + ": " + std::to_string (format.channels) + " channels (at most 2)");
        if (! isTakeRate (format.rate))
            throw std::runtime_error (path + ": " + takeRateProblem);
        placeholder->rate = format.rate;
        placeholder->channelCount = (std::uint32_t) format.channels;
        // Without a stamp both fields keep their 0, and get will then find the entry outdated as
        // soon as the file can be queried.
        if (stamp)
        {
            placeholder->stampA = stamp->size;
            placeholder->stampB = (std::uint64_t) stamp->modified;
        }
    }

    const std::lock_guard lock (poolMutex);
    auto& slot = entries[path];
    // Another thread may have stored a current entry since the first check. That one is kept and
    // this placeholder dropped, so that all callers share one object and one load.
    if (slot == nullptr || ! isCurrent (*slot))
    {
        // The replaced entry leaves the pending set before the assignment below can free it. A
        // load still waiting on it then finds it no longer pending and returns without reading.
        if (slot != nullptr)
            pending.erase (slot.get());
        slot = placeholder;
        pending.insert (placeholder.get());
    }
    return slot;
}

int SamplePool::stripeOf (const void* placeholder) noexcept
{
    // Placeholders are heap objects of one size: their addresses share the low bits, so the
    // standard pointer hash (the address itself) would put every load on a few stripes and run
    // the preparation workers one after another. The address is spread first (Fibonacci hashing:
    // the golden-ratio multiple's top bits depend on every bit of the address).
    const auto address = (std::uint64_t) reinterpret_cast<std::uintptr_t> (placeholder);
    // The shift keeps the upper 32 bits of the product, so multiplying by 41 stays below 2^38 and
    // cannot overflow. As 41 is odd, the remainder by 64 only permutes the low six bits: a spread
    // of 3 gives 123 % 64 = 59.
    const auto spread = (address * 0x9e3779b97f4a7c15ull) >> 32;
    return (int) ((spread * 41) % stripeCount);
}

void SamplePool::load (const std::shared_ptr<SampleData>& placeholder)
{
    // The stripe is locked before poolMutex and held for the whole load. A second thread with the
    // same placeholder waits here, then finds it no longer pending and returns. Taking a stripe
    // while holding poolMutex would reverse the order and could deadlock.
    const std::lock_guard stripeLock (stripes[(std::size_t) stripeOf (placeholder.get())]);
    {
        const std::lock_guard lock (poolMutex);
        if (pending.count (placeholder.get()) == 0)
            return;
    }

    // Reading goes into a separate object without poolMutex, which allocateHead and openPack take
    // themselves. The placeholder stays unchanged until the result is complete, so a failure
    // leaves it pending and a later call can try again.
    std::shared_ptr<SampleData> loaded;
    try
    {
        std::string packPath, entryName;
        if (placeholder->pack != nullptr && splitPackPath (placeholder->path, packPath, entryName))
            loaded = readPackedSample (placeholder->path, placeholder->pack, entryName);
        else
            loaded = readWavSample (placeholder->path, fileStampOf (placeholder->path));
    }
    catch (const std::exception& e)
    {
        const std::string text = e.what();
        rememberOutcome (placeholder->path, &text);
        throw;
    }

    // The result is copied into the existing object rather than put in its place, because others
    // already hold pointers to the placeholder. The lock keeps residentBytes and headBytes from
    // reading it half filled.
    const std::lock_guard lock (poolMutex);
    failed.erase (placeholder->path);
    auto& p = *placeholder;
    p.rate = loaded->rate;
    p.frames = loaded->frames;
    p.channels = std::move (loaded->channels);
    p.head = std::move (loaded->head);
    p.shared = std::move (loaded->shared);
    p.path = loaded->path;
    p.dataOffset = loaded->dataOffset;
    p.channelCount = loaded->channelCount;
    p.bits = loaded->bits;
    p.floatFlag = loaded->floatFlag;
    p.stampA = loaded->stampA;
    p.stampB = loaded->stampB;
    p.pack = loaded->pack;
    p.entry = loaded->entry;
    // Must follow the moves above: the byte count is taken from the channels that the placeholder
    // now owns.
    countLoaded (p);
    pending.erase (placeholder.get());
}

std::shared_ptr<SampleData> SamplePool::getOrRead (const std::string& path,
                                                   const std::function<bool (const SampleData&)>& current,
                                                   const std::function<std::shared_ptr<SampleData>()>& read)
{
    std::shared_ptr<SampleData> existing;
    bool isPending = false;
    {
        const std::lock_guard lock (poolMutex);
        if (const auto it = entries.find (path); it != entries.end() && current (*it->second))
        {
            existing = it->second;
            // Noted under the lock but acted on after its release, since load takes a stripe first
            // and then poolMutex. If another thread finishes the load in between, load sees that
            // and does nothing.
            isPending = pending.count (existing.get()) != 0;
        }
    }
    if (existing != nullptr)
    {
        // A placeholder made for piece building is filled before anyone plays it.
        if (isPending)
            load (existing);
        else
            countObtained();
        return existing;
    }

    // Reading happens unlocked, so two threads may read the same path at once. The first to store
    // a current sample wins, and the other returns that one and drops its own.
    auto sample = read();
    countLoaded (*sample);
    const std::lock_guard lock (poolMutex);
    auto& slot = entries[path];
    if (slot == nullptr || ! current (*slot))
    {
        if (slot != nullptr)
            pending.erase (slot.get());
        slot = sample;
    }
    return slot;
}

std::shared_ptr<SampleData> SamplePool::get (const std::string& path)
{
    try
    {
        std::shared_ptr<SampleData> result;
        std::string packPath, entryName;
        if (splitPackPath (path, packPath, entryName))
        {
            const auto pack = openPack (packPath);
            // The pack is compared by handle, so samples read from an earlier opening of a changed
            // file are read anew.
            result = getOrRead (
                path, [&] (const SampleData& s) { return s.pack == pack; },
                [&] { return readPackedSample (path, pack, entryName); });
        }
        else
        {
            const auto stamp = fileStampOf (path);
            result = getOrRead (
                path, [&] (const SampleData& s) { return ! stamp || sameStamp (s, *stamp); },
                [&] { return readWavSample (path, stamp); });
        }
        // A success clears the error of an earlier attempt, so the failure list shows only paths
        // whose latest attempt failed.
        rememberOutcome (path, nullptr);
        return result;
    }
    catch (const std::exception& e)
    {
        const std::string text = e.what();
        rememberOutcome (path, &text);
        throw;
    }
}

std::shared_ptr<SampleData> SamplePool::readWavSample (const std::string& path, std::optional<FileStamp> stamp)
{
    // Without a stamp the key could not tell two versions of the file apart, so such a sample is
    // loaded for this pool alone.
    if (config.shared == nullptr || ! stamp)
        return loadWavSample (loadSettings(), path, stamp);

    const auto key = "wav|" + path + "|" + std::to_string (stamp->size) + "|" + std::to_string (stamp->modified)
                   + settingsSuffix();
    const auto shared = config.shared->get (key, [&] { return std::shared_ptr<const SampleData> (loadWavSample (loadSettings(), path, stamp)); });

    // The loader above does not run when the registry already holds the sample, so this pool's
    // measure cache would miss the file's facts. They are written here from the shared sample
    // instead.
    if (auto* cache = config.measureCache)
    {
        const drums::MeasureCache::Entry record { stamp->size,           stamp->modified,
                                                      shared->rate,          shared->frames,
                                                      (std::int32_t) shared->channelCount,
                                                      (std::int32_t) shared->bits,
                                                      (std::uint8_t) shared->floatFlag,
                                                      (std::int64_t) shared->dataOffset };
        const std::lock_guard lock (cache->mutex);
        const auto it = cache->entries.find (path);
        // A record with the same size and time is left alone, so the cache is not marked dirty
        // without a change.
        if (it == cache->entries.end() || it->second.fileSize != stamp->size || it->second.modified != stamp->modified)
        {
            cache->entries[path] = record;
            cache->dirty = true;
        }
    }
    return viewOf (shared);
}

std::shared_ptr<SampleData> SamplePool::readPackedSample (const std::string& path,
                                                          const std::shared_ptr<const SamplesFile>& pack,
                                                          const std::string& entryName)
{
    if (config.shared == nullptr)
        return decodePacked (path, pack, entryName);
    // Looked up before the registry is asked, because the entry's content stamp is part of the
    // key.
    const auto* entry = pack->entry (entryName);
    if (entry == nullptr)
        throw std::runtime_error (path + ": not in " + pack->path());
    const auto key = "packed|" + path + "|" + std::to_string (pack->fileSize()) + "|"
                   + std::to_string (pack->modificationTime()) + "|" + std::to_string (entry->contentStamp)
                   + settingsSuffix();
    const auto shared = config.shared->get (key, [&] { return std::shared_ptr<const SampleData> (decodePacked (path, pack, entryName)); });
    auto view = viewOf (shared);
    // The shared sample may stem from another pool's handle of the same file. The view gets this
    // pool's handle, since get and entryFor compare handles and would otherwise treat it as
    // outdated on every call. The entry is replaced with it because it must point into the pack
    // that the view holds.
    view->pack = pack;
    view->entry = entry;
    return view;
}

std::shared_ptr<SampleData> SamplePool::decodePacked (const std::string& path,
                                                      const std::shared_ptr<const SamplesFile>& pack,
                                                      const std::string& entryName)
{
    const auto* entry = pack->entry (entryName);
    if (entry == nullptr)
        throw std::runtime_error (path + ": not in " + pack->path());

    auto sample = std::make_shared<SampleData>();
    describePackEntry (*sample, pack, *entry);
    sample->frames = trimmedLength (*pack, *entry);
    sample->path = path;

    // The sample's frames keep the full trimmed length even when the head is shorter; readers
    // compare the two to know when the head is not enough.
    const int headFrames = config.preloadFrames > 0 && config.preloadFrames < sample->frames ? config.preloadFrames
                                                                                             : sample->frames;
    const auto perBlock = (std::size_t) entry->framesPerBlock;
    // Rounded up to whole blocks, the unit in which decodeBlock works: 10 head frames in blocks of
    // 4 take 3 blocks and buffers of 12 frames. Only headFrames of them are converted below.
    const auto blocks = ((std::size_t) headFrames + perBlock - 1) / perBlock;
    std::vector<std::vector<float>> decoded (entry->channels, std::vector<float> (blocks * perBlock));
    auto& scratch = DecodeScratch::forThisThread();
    for (std::size_t k = 0; k < blocks; ++k)
    {
        ChannelOutputs outputs {};
        for (std::size_t c = 0; c < decoded.size(); ++c)
            outputs[c] = decoded[c].data() + k * perBlock;
        if (! decodeBlock (scratch, *pack, *entry, (int) k, outputs))
            throw std::runtime_error (path + ": cannot decode");
    }

    // Each channel's share is rounded up to a multiple of 64 bytes, so all channels start at such
    // a multiple from the start of the slice. With 100 frames of 24 bits, 300 bytes become 320 and
    // the second channel starts at byte 320.
    const auto stride = roundUpTo64 ((std::uint64_t) headFrames * (std::uint64_t) bytesPerStoredSample (config.storageFormat));
    sample->channels.resize (decoded.size());
    // An empty sample takes no arena memory, but its channels still go through the conversion with
    // 0 frames.
    if (stride == 0)
    {
        for (auto& channel : sample->channels)
            convertSamples (channel, nullptr, 0, config.storageFormat, nullptr);
        return sample;
    }
    const auto slice = allocateHead (pack->path(), stride * decoded.size());
    for (std::size_t c = 0; c < decoded.size(); ++c)
        convertSamples (sample->channels[c], decoded[c].data(), headFrames, config.storageFormat, slice.bytes + c * stride);
    // The pool's pack record refers to the arena only weakly, so this reference is what keeps the
    // head's memory alive after the function returns.
    sample->head = slice.arena;
    return sample;
}

int SamplePool::trimmedLength (const SamplesFile& pack, const SamplesFile::Entry& entry) const
{
    // A trim of 0 dB or less turns trimming off, and an empty entry has no block to examine.
    if (config.trimDb <= 0.0f || entry.frames == 0)
        return entry.frames;
    float peak = 0.0f;
    for (const auto p : entry.blockPeaks)
        peak = std::max (peak, p);
    // The threshold is relative to the loudest block peak of this entry: 90 dB gives about
    // 0.0000316 times the peak.
    const float threshold = peak * std::pow (10.0f, -config.trimDb / 20.0f);
    int k = entry.blockCount() - 1;
    // The stored peaks find the last block above the threshold, so only that one has to be
    // decoded. In a silent entry the peak and the threshold are both 0, no block passes, and a
    // single frame is kept.
    while (k >= 0 && ! (entry.blockPeaks[(std::size_t) k] > threshold))
        --k;
    if (k < 0)
        return 1;

    const int frames = entry.framesInBlock (k);
    std::vector<std::vector<float>> block (entry.channels, std::vector<float> ((std::size_t) frames));
    ChannelOutputs outputs {};
    for (std::size_t c = 0; c < block.size(); ++c)
        outputs[c] = block[c].data();
    if (! decodeBlock (DecodeScratch::forThisThread(), pack, entry, k, outputs))
        throw std::runtime_error (pack.path() + "/" + entry.name + ": cannot decode");
    int best = -1;
    // Each channel is searched backwards and only down to the best position so far, so the result
    // is the last loud frame of any channel. Cutting at an earlier one would shorten a channel
    // that still sounds.
    for (const auto& channel : block)
        for (int i = frames - 1; i > best; --i)
            if (std::abs (channel[(std::size_t) i]) > threshold)
            {
                best = i;
                break;
            }
    // With k = 2, blocks of 4 frames and best = 1, the last frame is 9 and the length 10. If no
    // decoded frame exceeds the threshold although the stored peak did, the block's first frame
    // counts as the last.
    const auto last = (std::int64_t) k * entry.framesPerBlock + std::max (best, 0);
    return last <= 0 ? 1 : (int) (last + 1);
}

void SamplePool::releaseUnusedHeadRoom()
{
    {
        const std::lock_guard lock (poolMutex);
        for (auto& [path, record] : packs)
            if (const auto arena = record.arena.lock())
                arena->releaseUnused();
    }
    releaseUnusedWavHeadRoom();
}

HeadSlice SamplePool::allocateHead (const std::string& packPath, std::uint64_t bytes)
{
    // Loads of different samples carve from the same pack arena at once, so both the record and
    // the carving need the lock. The lookup creates the record anew if it is absent.
    const std::lock_guard lock (poolMutex);
    return carveHead (packs[packPath].arena, bytes, arenaBytes);
}
} // namespace halvek::sampler
