// One folder's visible entries split into subfolders and other names, for the sample locator's scan.
#pragma once

#include <string>
#include <vector>

namespace halvek::sampler
{
// Names beginning with "." are skipped; both lists hold bare names in byte order. A folder that
// cannot be opened gives two empty lists.
void listFolder (const std::string& folder, std::vector<std::string>& subfolders, std::vector<std::string>& files);
} // namespace halvek::sampler
