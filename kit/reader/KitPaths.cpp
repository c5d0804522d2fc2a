// Path rules shared by the kit and custom kit readers.
#include "kit/reader/KitPaths.h"

namespace halvek::sampler
{
bool isAbsoluteKitPath (const std::string& path)
{
    if (path.empty())
        return false;
    // "C:kit.json" counts as absolute too, since nothing after the colon is looked at.
    return path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':');
}

std::string kitFolderOf (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\");
    if (separator == std::string::npos)
        return ".";
    // For "/kit.json" the separator is at index 0, and the general case below would cut the path
    // down to an empty text.
    if (separator == 0)
        return path.substr (0, 1);
    return path.substr (0, separator);
}

std::string joinKitPath (const std::string& folder, const std::string& name)
{
    if (! folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder + name;
    return folder + "/" + name;
}
} // namespace halvek::sampler
