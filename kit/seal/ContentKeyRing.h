// The process-wide content key ring: keys added at start-up, looked up by a sealed item's key id
// and key check. Safe to call from any thread (not from the audio thread: it locks).
#pragma once

#include "kit/seal/ContentKey.h"

#include <cstdint>
#include <optional>

namespace halvek::sampler
{
// Appends the key unless an equal key is already on the ring. Keys are never removed.
void addContentKey (const ContentKey& key);

// The first key, in the order keys were added, whose check value for keyId equals keyCheck.
std::optional<ContentKey> findContentKey (std::uint64_t keyId, std::uint64_t keyCheck);
} // namespace halvek::sampler
