// Setting names of host parameters, and host parameters driven along with a control.
#include "skin/view/StateWiring.h"


#include <array>

namespace halvek::drums::skin
{
namespace
{
// Maps a control's setting id to the host parameter that carries it, and moves a host parameter
// from a normalised control position. An id without the prefix, or naming a setting that has no
// parameter, gives an empty string, so callers must check for that.
constexpr std::string_view settingPrefix = "setting:";
constexpr std::array<std::string_view, 11> plainSettings { "fades",       "rules",         "humanize",  "alternate",
                                                           "doubleKick",  "groovePlay",    "aftertouch", "grooveSpeed",
                                                           "curveGlobal", "grooveOrigBpm", "doubleKickSpeed" };
constexpr int hostCurve = 20;

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

juce::String settingParameterId (std::string_view id)
{
    if (! id.starts_with (settingPrefix))
        return {};
    // Positions below count from the start of id: the prefix takes 8 characters and "curve" 5, so
    // the digits sit at 13 and 14. "setting:curveGlobal" has a letter at 13 and goes on to the
    // plain list.
    const auto name = id.substr (settingPrefix.size());
    // "setting:curveNN": only the curve the host automates has a parameter of its own.
    if (id.size() >= 15 && name.starts_with ("curve") && isDigit (id[13]) && isDigit (id[14]))
    {
        // "setting:curve07" gives 0 * 10 + 7 = 7 and so has no parameter.
        if ((id[13] - '0') * 10 + (id[14] - '0') != hostCurve)
            return {};
        if (id.size() == 15)
            return "curve20";
        if (id.size() == 17 && id.ends_with ("On"))
            return "curve20On";
        return {};
    }
    for (const auto plain : plainSettings)
        if (name == plain)
            return juce::String (std::string (plain));
    return {};
}

void driveParameter (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter,
                     float normalised, bool inGesture)
{
    // The attachment takes values in the parameter's own range, hence the conversion; clamping
    // first keeps an overshooting control within 0 to 1.
    const float value = parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    if (inGesture)
        attachment.setValueAsPartOfGesture (value);
    else
        attachment.setValueAsCompleteGesture (value);
}
} // namespace halvek::drums::skin
