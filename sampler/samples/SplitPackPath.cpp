// Splitting pack sample paths.
#include "sampler/samples/SplitPackPath.h"

namespace halvek::sampler
{
// Cuts the path at the marker's slash, so "a/b.hsamples/kick.wav" gives "a/b.hsamples" and
// "kick.wav"; when it returns false, both outputs are left untouched.
bool splitPackPath (const std::string& path, std::string& packPath, std::string& entryName)
{
    for (const std::string marker : { ".hsamples/", ".hkit/" })
    {
        const auto at = path.find (marker);
        if (at == std::string::npos || at + marker.size() >= path.size())
            continue;
        packPath = path.substr (0, at + marker.size() - 1);
        entryName = path.substr (at + marker.size());
        return true;
    }
    return false;
}
} // namespace halvek::sampler
