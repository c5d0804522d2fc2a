// The process-wide registry of kits whose measuring finished in this process, keyed by the kit
// path, its file's modification time and the preload frame count.
#pragma once

#include <cstdint>
#include <string>

namespace halvek::drums
{
// "<path>|<modification time>|<preload frames>", the numbers in signed decimal.
std::string measureCacheKey (const std::string& kitPath, std::int64_t modified, std::int32_t preloadFrames);

// True while at least one mark of the key is alive.
bool measuredKitsContain (const std::string& key);

// One reference to a key in the registry, held by the kit that finished measuring it.
class MeasuredMark
{
public:
    explicit MeasuredMark (std::string key);
    ~MeasuredMark();
    MeasuredMark (const MeasuredMark&) = delete;
    MeasuredMark& operator= (const MeasuredMark&) = delete;

    const std::string& key() const { return markKey; }

private:
    std::string markKey;
};
} // namespace halvek::drums
