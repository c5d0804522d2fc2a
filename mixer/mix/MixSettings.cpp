// Equality of mix setups and settings.
#include "mixer/mix/MixSettings.h"

#include "mixer/mix/JsonText.h"

namespace halvek::drums::mixer
{
// Compares mixes by value; inserts are compared as written JSON, so separate trees with equal
// content and property order count as equal.
bool sameSetup (const MixSetup& a, const MixSetup& b)
{
    return a.values == b.values && a.mics == b.mics && writeJsonText (a.inserts) == writeJsonText (b.inserts);
}

bool sameSettings (const MixSettings& a, const MixSettings& b)
{
    return sameSetup (a.mixed, b.mixed) && sameSetup (a.natural, b.natural) && a.setup == b.setup;
}
} // namespace halvek::drums::mixer
