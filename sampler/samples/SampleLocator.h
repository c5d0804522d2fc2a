// Finds a kit's samples when the path its description gives does not hold them: a remembered
// location first, then a bounded scan of the search roots.
#pragma once

#include "kit/record/KitDescription.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace halvek::sampler
{
class SampleLocator
{
public:
    // Called with (source key, path) when a scan finds a location, so that the owner remembers it.
    using RememberCallback = std::function<void (const std::string& key, const std::string& path)>;

    static constexpr int maxVisits = 20000; // folders per resolution, across all roots
    static constexpr int maxDepth = 3; // levels below a root that are visited

    SampleLocator() = default;
    explicit SampleLocator (std::vector<std::string> searchRoots, std::map<std::string, std::string> remembered = {},
                   RememberCallback onRemember = {});

    // The path of the source's samples, or an empty string when none was found. Never throws for
    // missing or unreadable files and folders.
    std::string resolve (const SampleSource& source, const std::string& givenPath) const;

    std::vector<std::string> searchRoots;
    std::map<std::string, std::string> remembered; // source key -> path
    RememberCallback onRemember;

private:
    struct Scan;
    void visit (Scan& scan, const std::string& folder, int level) const;
};
} // namespace halvek::sampler
