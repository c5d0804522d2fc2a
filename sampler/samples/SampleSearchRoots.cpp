// Listing mounted volumes as search roots of the sample locator.
#include "sampler/samples/SampleSearchRoots.h"

#include "sampler/samples/ListFolder.h"

#include <cstdlib>

namespace halvek::sampler
{
// Builds the list of folders under which volumes get mounted, then lists the subfolders directly
// inside each one as full paths.
std::vector<std::string> volumeMountFolders()
{
    std::vector<std::string> folders;
    const char* user = std::getenv ("USER");
    // A USER value that is unset, empty or holds a slash adds no folders, because a slash would
    // make the two paths below point somewhere else; /mnt is returned in any case.
    if (user != nullptr && *user != 0 && std::string (user).find ('/') == std::string::npos)
    {
        folders.push_back (std::string ("/media/") + user);
        folders.push_back (std::string ("/run/media/") + user);
    }
    folders.push_back ("/mnt");
    return folders;
}

std::vector<std::string> mountedVolumes (const std::vector<std::string>& mountFolders)
{
    std::vector<std::string> volumes, subfolders, files;
    for (const auto& folder : mountFolders)
    {
        listFolder (folder, subfolders, files);
        // Only subfolders count, the files are ignored: a folder "disk" in /mnt gives "/mnt/disk".
        for (const auto& name : subfolders)
            volumes.push_back (folder + "/" + name);
    }
    return volumes;
}
} // namespace halvek::sampler
