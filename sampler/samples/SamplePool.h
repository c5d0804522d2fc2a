// One kit's samples: each sample path (a WAV file or "<pack>.hsamples/<entry>") becomes a shared,
// loaded SampleData with its head in memory; packs are opened once and reopened when they change,
// and the latest failure of every path is kept for the load report.
#pragma once

#include "sampler/samples/HeadChunk.h"
#include "sampler/samples/LoadProgress.h"
#include "sampler/samples/MeasureCache.h"
#include "sampler/samples/ReadWavFormat.h"
#include "sampler/samples/SampleData.h"
#include "sampler/samples/SamplesFile.h"
#include "sampler/samples/SharedSamples.h"
#include "sampler/samples/WavSampleLoading.h"

#include <array>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace halvek::sampler
{
class SamplePool
{
public:
    using HeadChunk = sampler::HeadChunk;

    static constexpr std::uint64_t arenaBytes = 33554432; // 32 MiB per pack arena
    static constexpr int stripeCount = 64;

    struct Settings
    {
        int storageFormat = SampleData::int24Format;
        float trimDb = 90.0f;
        int preloadFrames = 16384; // 0 or less: whole samples
        drums::MeasureCache* measureCache = nullptr;
        drums::LoadProgress* progress = nullptr;
        SharedSamples* shared = nullptr; // null: no sharing
    };

    explicit SamplePool (const Settings& settings);
    SamplePool (const SamplePool&) = delete;
    SamplePool& operator= (const SamplePool&) = delete;

    const Settings& settings() const { return config; }

    // Throws the pack's open error.
    std::shared_ptr<const SamplesFile> openPack (const std::string& packPath);

    // The pool's entry for the path, created as a pending placeholder (nothing decoded) when absent.
    std::shared_ptr<SampleData> entryFor (const std::string& path);

    // Fills a pending placeholder; nothing when it is not pending. Throws (it stays pending).
    void load (const std::shared_ptr<SampleData>& placeholder);

    // The stripe mutex that `load` holds for a placeholder: loads of one sample never overlap,
    // loads of different samples spread over all stripes.
    static int stripeOf (const void* placeholder) noexcept;

    // The loaded sample of the path (a pending entry is loaded first). Throws on failure.
    std::shared_ptr<SampleData> get (const std::string& path);

    // Message thread housekeeping: drops the samples nobody but the pool holds, the packs whose
    // handles expired, and then the shared registry's unused entries. Only tries the pool's lock:
    // while a loading thread holds it the purge is skipped until the next call.
    void purgeUnused();
    std::size_t entryCount() const;
    // Hands back the untouched pages past the heads carved so far from the pool's pack arenas and
    // the process's WAV head arena (HeadChunk::releaseUnused): called once a load has read its
    // heads, so that the room kept for further heads is not resident meanwhile. Any thread.
    void releaseUnusedHeadRoom();
    // Message thread: the bytes of sample data the pool holds in memory. Only tries the pool's
    // lock: while another thread holds it, the total of the last call that got it (0 before any).
    std::uint64_t residentBytes();
    // Message thread: the bytes the heads of the pool's samples would take in memory at a preload
    // length (0 or less: whole samples), in the pool's storage format. Only tries the pool's lock:
    // while another thread holds it, the estimate last made for exactly that length (0 before any).
    std::uint64_t headBytes (int preloadFrames);

    // The latest error text of every path that failed.
    std::map<std::string, std::string> failures() const;
    // Records a failure found by a caller (piece building) under the pool mutex.
    void recordFailure (const std::string& path, const std::string& text);

    std::shared_ptr<SampleData> readWavSample (const std::string& path, std::optional<FileStamp> stamp);
    std::shared_ptr<SampleData> readPackedSample (const std::string& path, const std::shared_ptr<const SamplesFile>& pack,
                                                  const std::string& entryName);
    std::shared_ptr<SampleData> decodePacked (const std::string& path, const std::shared_ptr<const SamplesFile>& pack,
                                              const std::string& entryName);
    int trimmedLength (const SamplesFile& pack, const SamplesFile::Entry& entry) const;

    HeadSlice allocateHead (const std::string& packPath, std::uint64_t bytes);

    // Message thread, the changed-sample refresh: keys of loaded files whose stamp changed (at most
    // `limit` plain files are checked per call, in a window that rotates over them; pack members
    // only when their pack changed, then by their place in the pack's new index), followed by
    // failed paths that can be read now (each once per change of its file). Empty while another
    // thread holds the pool.
    std::vector<std::string> changedFiles (std::uint64_t limit);
    // Drops the loaded entries of these keys (unread placeholders stay): the next get reads anew.
    void forget (const std::set<std::string>& keys);
    // Where the next check window over the plain files starts (message thread).
    std::uint64_t checkCursor = 0;

    // Packs reopened by the changed-pack refresh, guarded by mutex().
    std::map<std::string, std::shared_ptr<const SamplesFile>> reopenedPacks;
    std::mutex& mutex() const { return poolMutex; }

private:
    // The rate and channels that the measure cache holds for an unchanged WAV file, if any.
    std::optional<WavFormat> cachedWavFormat (const std::string& path, const FileStamp& stamp) const;

    // The pooled sample of the path while `current` accepts it, else one `read` makes (kept unless
    // another thread stored a current one first).
    std::shared_ptr<SampleData> getOrRead (const std::string& path,
                                           const std::function<bool (const SampleData&)>& current,
                                           const std::function<std::shared_ptr<SampleData>()>& read);

    struct PackRecord
    {
        std::weak_ptr<const SamplesFile> pack;
        std::weak_ptr<HeadChunk> arena;
    };

    std::string settingsSuffix() const;
    SampleLoadSettings loadSettings() const;
    void countLoaded (const SampleData& sample);
    void countObtained();
    void rememberOutcome (const std::string& path, const std::string* error);

    Settings config;
    mutable std::mutex poolMutex;
    std::unordered_map<std::string, std::shared_ptr<SampleData>> entries;
    std::unordered_set<const SampleData*> pending;
    std::array<std::mutex, stripeCount> stripes;
    std::map<std::string, PackRecord> packs;
    std::map<std::string, std::string> failed;
    std::uint64_t lastResidentBytes = 0; // message thread
    std::mutex estimateMutex;
    std::map<int, std::uint64_t> headEstimates; // guarded by estimateMutex
    // Message thread: the stamp at which each failed path was last reported as readable again.
    std::map<std::string, std::pair<std::uint64_t, std::int64_t>> failureReports;
};
} // namespace halvek::sampler
