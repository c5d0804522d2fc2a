// Deleting a kit file on the reaper thread: the entry itself is unlinked (a link, never its target;
// never a folder), retried while something else holds it.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace halvek::drums
{
// Removes the entry; true on success. Empty: unlink(2).
using KitFileDeleter = std::function<bool (const juce::File&)>;

inline constexpr int kitRemovalRetries = 40;     // after the first attempt: 41 in all
inline constexpr int kitRemovalRetryWaitMs = 50; // about 2 s in all

// True when the entry is gone (it was missing, or a deletion succeeded); then the file-facts
// cache forgets it. False when it is still there after the last retry.
bool removeKitFile (const juce::File& file, const KitFileDeleter& deleter);

// Whether `path` names something the host may delete: a full path without "..", a ".json" or
// ".hkit" entry (any letter case) that is not a folder, directly in one of `folders` or in one of
// their immediate sub-folders. Paths compare as juce::File compares them.
bool isRemovableKitPath (const juce::String& path, const juce::Array<juce::File>& folders);
} // namespace halvek::drums
