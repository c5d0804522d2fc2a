// Reading the curve tweak of a curve group.
#include "params/ids/CurveGroups.h"

namespace halvek::drums
{

// The first piece whose velocityCurve equals the key decides which id is looked up. A miss under
// that id, a null kit or a key that no piece uses all fall through to the lookup by the key
// itself.
CurveSetting keyCurve (const sampler::KitDescription* kit, const std::string& key,
                       const CurveSettings& curves)
{
    if (kit != nullptr)
    {
        for (const auto& piece : kit->pieces)
        {
            if (piece.velocityCurve != key)
                continue;
            if (const auto found = curves.find (piece.id); found != curves.end())
                return found->second;
            // Later pieces of the group are not asked, even when a tweak is stored under their id.
            break;
        }
    }

    const auto found = curves.find (key);
    return found != curves.end() ? found->second : CurveSetting{};
}

} // namespace halvek::drums
