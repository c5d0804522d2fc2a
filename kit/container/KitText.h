// Reading the text of a kit-related file wherever it lies: a plain file, an entry of a packed
// kit container (named by the container's path, "/" and the entry name), sealed or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvek::sampler
{
// Plain files and entries larger than this are not read.
inline constexpr std::uint64_t maxKitTextSize = 64ull * 1024 * 1024;
inline constexpr const char* kitTextTooLargeMessage = "file too large";

// The entry's bytes, unsealed. On failure nullopt, and the error (when not null) is set to one of
// "cannot open", "damaged kit file", "sealed with a key this build does not have",
// "not in the kit file" or "file too large".
std::optional<std::string> readKitFileEntry (const std::string& containerPath, const std::string& entryName,
                                             std::string* error);

// Splits "container/entry" at the rightmost "/" or "\" (never the first or last character) whose
// left part is a container; the entry name gets "/" for every "\". false when none is.
bool splitContainerPath (const std::string& path, std::string& containerPath, std::string& entryName);

// The text of a kit-related file: a container's "kit" entry, a plain regular file (unsealed), or
// an entry named through splitContainerPath. Errors as readKitFileEntry. A sample pack whose
// sealed header no key fits is reported as sealed, never read as text.
std::optional<std::string> readKitText (const std::string& path, std::string* error);
} // namespace halvek::sampler
