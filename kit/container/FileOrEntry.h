// Whether a kit-related path names something that can be read: a regular file on disk, or an
// entry of a packed kit container (the container's path, "/", then the entry's name).
#pragma once

#include <string>

namespace halvek::drums
{
// True when the path opens for reading as a regular file; otherwise true when it splits into a
// container and an entry name that the container's index lists. Folders, devices, damaged or
// sealed containers and unlisted entries answer false. Reads only the container's index.
bool fileOrEntryExists (const std::string& path);
} // namespace halvek::drums
