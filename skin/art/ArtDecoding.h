// Decoding many image table entries at once on worker threads, and dropping decoded pixels that
// are no longer needed.
#pragma once

#include "skin/model/ArtNames.h"
#include "skin/model/Skin.h"

#include <string>
#include <vector>

namespace halvek::drums::skin
{
// Drops the pixels of every decoded entry whose name is not kept; busy entries are skipped, so
// this never waits for a decode.
void releaseUnusedArt (const Skin& skin, const ArtNames& keep);

// Decodes the art the listed pages need (pageArt of each, every name once); returns when done.
void predecodeVisible (const Skin& skin, const std::vector<std::string>& pageIds);

// Decodes the named entries not decoded yet (and those another thread is on); returns when done.
void decodeArt (const Skin& skin, const ArtNames& names);

// Decodes the entries on min(count, cores - 1) worker threads plus the calling thread; returns
// when all are decoded. With utilityPriority the workers yield to audio and interface threads.
// Throws std::system_error ("thread constructor failed") when a worker cannot be started, after
// the workers already running have finished.
void decodeInParallel (const std::vector<const Art*>& entries, bool utilityPriority);

// How many workers decodeInParallel starts for that many entries on that many cores.
int artDecodeWorkers (std::size_t entries, unsigned cores);
} // namespace halvek::drums::skin
