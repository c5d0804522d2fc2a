// Natural-pitch defaults by piece profile: the split frequency follows the piece's fundamental,
// the other kinds are fixed per profile.
#include "product/description/KiruProduct.h"

#include <cmath>
#include <string_view>

namespace kiru
{
namespace
{
// Chooses a default for each pitch setting from one of three fixed profiles. The piece's role, or
// for some roles its id, picks the profile, and pitchDefaults then reads the requested value from
// it. Only the split frequency is computed, from baseHz, referenceHz and the fundamental. An empty
// result means no default, which differs from a default of 0.
struct Profile
{
    float baseHz;
    double referenceHz;
    float tailHigh, length, holdMs, rampMs;
};

constexpr Profile kickProfile{740.0f, 39.6, 0.26f, 0.59f, 10.0f, 6.0f};
constexpr Profile snareProfile{1140.0f, 227.8, 0.30f, 1.0f, 3.0f, 6.0f};
constexpr Profile tomProfile{779.0f, 112.1, 0.68f, 0.84f, 4.0f, 6.0f};

const Profile* profileFor (const halvek::sampler::Piece& piece)
{
    using Role = halvek::sampler::PieceRole;
    switch (piece.role)
    {
    case Role::kick:
        return &kickProfile;
    case Role::snare:
        return &snareProfile;
    case Role::tom:
        return &tomProfile;
    case Role::trig:
    case Role::user:
    {
        // These roles do not name a drum, so the start of the id decides: "kick_trig" takes the
        // kick profile, while an id with neither prefix has none.
        const std::string_view id = piece.id;
        if (id.rfind ("kick", 0) == 0)
            return &kickProfile;
        if (id.rfind ("snare", 0) == 0)
            return &snareProfile;
        return nullptr;
    }
    default:
        return nullptr;
    }
}
} // namespace

std::optional<float> pitchDefaults (const halvek::sampler::Piece& piece, double fundamentalHz,
                                    halvek::drums::mixer::What what)
{
    using halvek::drums::mixer::What;
    const auto* profile = profileFor (piece);
    if (profile == nullptr)
        return std::nullopt;
    switch (what)
    {
    case What::pitchSplitHz:
        // At the reference the result is baseHz; a kick an octave up, 79.2 Hz, gives 740 * 2^0.44,
        // about 1004 Hz. A fundamental of zero or below falls through to baseHz.
        if (fundamentalHz > 0.0)
            return (float)(profile->baseHz * std::pow (fundamentalHz / profile->referenceHz, 0.44));
        return profile->baseHz;
    case What::pitchAttackLow:
    case What::pitchAttackHigh:
        return 0.0f;
    case What::pitchTailHigh:
        return profile->tailHigh;
    case What::pitchLength:
        return profile->length;
    case What::pitchHoldMs:
        return profile->holdMs;
    case What::pitchRampMs:
        return profile->rampMs;
    default:
        return std::nullopt;
    }
}
} // namespace kiru
