// The missing-samples report of a loaded kit as text: one line per missing file.
#pragma once

#include "host/kits/MissingFile.h"

#include <string>
#include <vector>

namespace halvek::drums
{
// "piece / variant / articulation / alteration / vel low-high / RR n / stem: file" (the layer
// number is not shown).
std::string describeMissingSample (const MissingFile& missing);

// The first `maxLines` descriptions joined by "\n" (none when maxLines <= 0), then
// "\n... and N more" when more files are missing than were described.
std::string missingSamplesList (const std::vector<MissingFile>& missing, int maxLines);
} // namespace halvek::drums
