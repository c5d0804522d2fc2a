// Loading content keys at run time from a key file: the file named by the caller's setting, or
// by the environment variable HALVEK_CONTENT_KEY_FILE when that is set and not empty.
// The key file is raw binary: one or more 32-byte keys back to back (at most 1024 keys).
#pragma once

#include "kit/seal/ContentKey.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::sampler
{
inline constexpr std::string_view contentKeyFileVariable = "HALVEK_CONTENT_KEY_FILE";
inline constexpr std::size_t maxContentKeysPerFile = 1024;

// The key file to use: the environment override when set and not empty, else the configured path
// (which may be empty: no key file).
std::string contentKeyFilePath (const std::string& configuredPath);

// The keys of the file, in file order. Throws as addContentKeysFromFile.
std::vector<ContentKey> readContentKeyFile (const std::string& path);

// Adds every key of the file to the key ring and returns how many the file held. Throws
// std::runtime_error whose text is the path, ": " and the problem; key bytes never appear in it.
std::size_t addContentKeysFromFile (const std::string& path);

// addContentKeysFromFile of contentKeyFilePath (configuredPath); 0 when neither names a file.
std::size_t loadContentKeys (const std::string& configuredPath);
} // namespace halvek::sampler
