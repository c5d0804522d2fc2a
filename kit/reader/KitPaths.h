// The path rules of the kit readers: which texts are absolute, and the folder of a kit file.
#pragma once

#include <string>

namespace halvek::sampler
{
// First character '/' or '\', or a second character ':' (a drive letter).
bool isAbsoluteKitPath (const std::string& path);

// The path up to, not including, its last '/' or '\'; "." when it has neither. A file in the
// root folder gives the root folder itself ("/"), never an empty text.
std::string kitFolderOf (const std::string& path);

// folder, '/' and name, without doubling the separator of a folder that ends in one.
std::string joinKitPath (const std::string& folder, const std::string& name);
} // namespace halvek::sampler
