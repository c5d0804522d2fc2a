// Sample path resolution against a kit's samples location.
#include "kit/reader/SamplePath.h"

#include "kit/reader/KitPaths.h"

#include <string_view>

namespace halvek::sampler
{
// Turns a written sample path into the one to open, testing the edits prefix before absoluteness:
// with samples "/k/a", "@edits/x.wav" gives "/k/a.edits/x.wav" and "x.wav" gives "/k/a/x.wav".
std::string resolveSamplePath (const KitDescription& kit, const std::string& path)
{
    constexpr std::string_view editsPrefix = "@edits/";
    if (path.compare (0, editsPrefix.size(), editsPrefix) == 0)
        return kit.samples + ".edits/" + path.substr (editsPrefix.size());
    if (isAbsoluteKitPath (path))
        return path;
    return kit.samples + "/" + path;
}
} // namespace halvek::sampler
