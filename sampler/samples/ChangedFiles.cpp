// The sample pool's check for files that changed on disk since they were read, for the refresh of
// the playing kit's pieces. Message thread; the pool lock is only tried for the snapshot.
#include "sampler/samples/SamplePool.h"

#include "sampler/samples/FileStamp.h"
#include "sampler/samples/SplitPackPath.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
bool sameLocation (const SamplesFile::Entry& a, const SamplesFile::Entry& b)
{
    return a.dataOffset == b.dataOffset && a.dataLength == b.dataLength && a.contentStamp == b.contentStamp;
}

// A pack's state for one run: its stamp now and, once needed, the pack as it is now.
struct PackCheck
{
    std::optional<FileStamp> stamp;
    bool opened = false;
    std::shared_ptr<const SamplesFile> current; // null when it could not be opened
};
} // namespace

std::vector<std::string> SamplePool::changedFiles (std::uint64_t limit)
{
    std::vector<std::pair<std::string, std::shared_ptr<SampleData>>> copy;
    {
        const std::unique_lock lock (poolMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return {}; // a load or a preparation uses the pool: the next run tries again
        // A placeholder still pending is being filled by a loading thread under this lock: its
        // fields are read only once it is loaded (the next run sees it).
        for (const auto& entry : entries)
            if (pending.count (entry.second.get()) == 0)
                copy.push_back (entry);
    }
    std::sort (copy.begin(), copy.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    const auto plainCount = (std::uint64_t)std::count_if (
        copy.begin(), copy.end(), [] (const auto& e) { return e.second->pack == nullptr; });
    const std::uint64_t start = plainCount == 0 ? 0 : checkCursor % plainCount;
    std::uint64_t done = 0, plainIndex = 0;
    std::map<std::string, PackCheck> packChecks;
    std::vector<std::string> changed;

    for (const auto& [key, sample] : copy)
    {
        if (sample->pack != nullptr)
        {
            std::string packPath, entryName;
            if (!splitPackPath (key, packPath, entryName) || sample->entry == nullptr)
                continue;
            auto [check, first] = packChecks.try_emplace (packPath);
            if (first)
                check->second.stamp = fileStampOf (packPath);
            const auto& stamp = check->second.stamp;
            if (stamp && stamp->size == sample->pack->fileSize() &&
                stamp->modified == sample->pack->modificationTime())
                continue;
            if (!stamp)
                continue; // the pack is gone: its members stay as they were read
            if (!check->second.opened)
            {
                check->second.opened = true;
                const std::lock_guard lock (poolMutex);
                auto live = packs[packPath].pack.lock();
                if (live == nullptr || live->fileSize() != stamp->size ||
                    live->modificationTime() != stamp->modified)
                {
                    try
                    {
                        live = SamplesFile::open (packPath);
                        packs[packPath].pack = live;
                        packs[packPath].arena.reset();
                        reopenedPacks[packPath] = live;
                    }
                    catch (const std::exception&)
                    {
                        live.reset(); // its members count as unchanged; a later change opens it again
                        reopenedPacks.erase (packPath);
                    }
                }
                check->second.current = live;
            }
            if (check->second.current == nullptr)
                continue;
            const auto* now = check->second.current->entry (entryName);
            if (now != nullptr && !sameLocation (*now, *sample->entry))
                changed.push_back (key);
            continue;
        }

        const auto position = (plainIndex++ + plainCount - start) % plainCount;
        if (position >= limit)
            continue; // checked in a later run
        ++done;
        const auto stamp = fileStampOf (key);
        if (stamp && (stamp->size != sample->stampA || (std::uint64_t)stamp->modified != sample->stampB))
            changed.push_back (key);
    }
    checkCursor = start + done;

    for (const auto& [path, error] : failures())
    {
        std::string packPath, entryName;
        std::optional<FileStamp> stamp;
        bool readable = false;
        if (splitPackPath (path, packPath, entryName))
        {
            stamp = fileStampOf (packPath);
            try
            {
                readable = stamp && openPack (packPath)->entry (entryName) != nullptr;
            }
            catch (const std::exception&)
            {
                readable = false;
            }
        }
        else
        {
            stamp = fileStampOf (path);
            readable = stamp.has_value();
        }
        if (!readable)
            continue;
        // Reported once per change of the file: a file that exists yet still fails is not
        // prepared again every run.
        const std::pair<std::uint64_t, std::int64_t> seen{stamp->size, stamp->modified};
        if (const auto it = failureReports.find (path); it != failureReports.end() && it->second == seen)
            continue;
        failureReports[path] = seen;
        changed.push_back (path);
    }
    return changed;
}

void SamplePool::forget (const std::set<std::string>& keys)
{
    const std::lock_guard lock (poolMutex);
    for (const auto& key : keys)
        // A pending placeholder has read nothing yet: its take loader reads the file as it is now.
        if (const auto it = entries.find (key); it != entries.end() && pending.count (it->second.get()) == 0)
            entries.erase (it);
}
} // namespace halvek::sampler
