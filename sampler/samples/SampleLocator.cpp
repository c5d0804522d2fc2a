// Remembered locations and the bounded scan of the sample locator.
#include "sampler/samples/SampleLocator.h"

#include "sampler/samples/ListFolder.h"
#include "sampler/samples/ProbeSamplesPack.h"
#include "sampler/samples/SampleSourceKey.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
bool endsWith (const std::string& text, const std::string& suffix)
{
    // The size test runs first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

// State of one resolve call, passed by reference through the whole recursion, so the visit count
// runs on from one root to the next.
struct SampleLocator::Scan
{
    const SampleSource& source;
    int visits = 0;
    std::vector<std::string> candidates;
};

SampleLocator::SampleLocator (std::vector<std::string> roots, std::map<std::string, std::string> locations,
                              RememberCallback callback)
    : searchRoots (std::move (roots)), remembered (std::move (locations)), onRemember (std::move (callback))
{
}

std::string SampleLocator::resolve (const SampleSource& source, const std::string& givenPath) const
{
    if (probeSamplesPack (source, givenPath))
        return givenPath;

    const auto key = sampleSourceKey (source);
    if (const auto it = remembered.find (key); it != remembered.end() && probeSamplesPack (source, it->second))
        return it->second;

    // With neither an id nor probes to recognise the samples by, no scan is started.
    if (source.id.empty() && source.probes.empty())
        return {};

    Scan scan { source, 0, {} };
    for (const auto& root : searchRoots)
        visit (scan, root, 0);

    // Sorting makes the choice independent of the order in which folders are listed: the smallest
    // path in byte order wins. Overlapping roots can yield one path twice, hence the unique step.
    auto& found = scan.candidates;
    std::sort (found.begin(), found.end());
    found.erase (std::unique (found.begin(), found.end()), found.end());
    if (found.empty())
        return {};
    // The map of remembered locations is not changed here; the next call benefits only if the
    // owner stores the pair.
    if (onRemember)
        onRemember (key, found.front());
    return found.front();
}

void SampleLocator::visit (Scan& scan, const std::string& folder, int level) const
{
    if (scan.visits >= maxVisits)
        return;
    ++scan.visits;

    const bool packSource = ! scan.source.id.empty();
    if (! packSource && probeSamplesPack (scan.source, folder))
        scan.candidates.push_back (folder);

    std::vector<std::string> subfolders, files;
    listFolder (folder, subfolders, files);
    if (packSource)
        for (const auto& name : files)
            if (endsWith (name, ".hsamples") || endsWith (name, ".hkit"))
                if (const auto path = folder + "/" + name; probeSamplesPack (scan.source, path))
                    scan.candidates.push_back (path);

    // Roots are level 0, so with maxDepth 3 root/a/b/c is still listed but its subfolders are not.
    // The limit also ends the recursion when links form a cycle.
    if (level < maxDepth)
        for (const auto& name : subfolders)
            visit (scan, folder + "/" + name, level + 1);
}
} // namespace halvek::sampler
