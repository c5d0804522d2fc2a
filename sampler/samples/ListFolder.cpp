// Listing a folder for the sample locator.
#include "sampler/samples/ListFolder.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace halvek::sampler
{
// Splits a folder's entries by asking the file system about each one, then sorts both lists
// because readdir gives no fixed order.
void listFolder (const std::string& folder, std::vector<std::string>& subfolders, std::vector<std::string>& files)
{
    subfolders.clear();
    files.clear();
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return;
    while (const auto* item = ::readdir (dir))
    {
        const std::string name = item->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a folder counts as a subfolder. A name it
        // fails on, such as a dangling link, goes to the files.
        if (::stat ((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR (st.st_mode))
            subfolders.push_back (name);
        else
            files.push_back (name);
    }
    ::closedir (dir);
    std::sort (subfolders.begin(), subfolders.end());
    std::sort (files.begin(), files.end());
}
} // namespace halvek::sampler
