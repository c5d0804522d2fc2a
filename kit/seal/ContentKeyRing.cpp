// The content key ring: one vector and one mutex, created on first use.
#include "kit/seal/ContentKeyRing.h"

#include "kit/seal/SealCipher.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace halvek::sampler
{
namespace
{
// Holds the content keys in one list under one mutex, which adding and finding both keep locked
// while they walk it. A found key is returned as a copy, so it stays valid when the list grows.
struct KeyRing
{
    std::mutex mutex;
    std::vector<ContentKey> keys;
};

KeyRing& keyRing()
{
    // A local static is initialised once even when several threads arrive together.
    static KeyRing ring;
    return ring;
}
} // namespace

void addContentKey (const ContentKey& key)
{
    auto& ring = keyRing();
    const std::lock_guard lock (ring.mutex);
    if (std::find (ring.keys.begin(), ring.keys.end(), key) == ring.keys.end())
        ring.keys.push_back (key);
}

std::optional<ContentKey> findContentKey (std::uint64_t keyId, std::uint64_t keyCheck)
{
    auto& ring = keyRing();
    const std::lock_guard lock (ring.mutex);
    // Every try computes a key check under the lock, so a miss costs one hash per key.
    for (const auto& key : ring.keys)
        if (keyFits (key, keyId, keyCheck))
            return key;
    return std::nullopt;
}
} // namespace halvek::sampler
