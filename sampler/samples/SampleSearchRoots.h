// The mounted volumes the sample locator searches after the configured folders: every folder
// under /media/$USER, /run/media/$USER and /mnt.
#pragma once

#include <string>
#include <vector>

namespace halvek::sampler
{
// The folders that hold mounted volumes on this platform, for the current user.
std::vector<std::string> volumeMountFolders();

// Every visible folder directly inside the given mount folders, in their order, each folder's
// children in byte order. Missing mount folders are skipped.
std::vector<std::string> mountedVolumes (const std::vector<std::string>& mountFolders = volumeMountFolders());
} // namespace halvek::sampler
