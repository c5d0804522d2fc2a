// The drum instrument's parameter list, made once per processor.
#include "params/list/DrumParameters.h"

#include "params/factories/SnappedRange.h"
#include "params/list/CurveIds.h"

namespace halvek::drums
{
namespace
{
// "master" reports the position of 0 dB on the output range as its default, so a host's
// "reset to default" puts the output back at unity.
class MasterHostParameter : public HostParameter
{
public:
    using HostParameter::HostParameter;
    // The platform expects a default as a position from 0 to 1, not in dB. Of the 72 dB range, 60
    // lie below 0 dB, so unity is 60/72, about 0.833.
    float getDefaultValue() const override { return unityOutput; }

    static constexpr float unityOutput = 60.0f / 72.0f;
};

// These three presets fill Traits by position, so a change to the order of its fields would change
// their meaning without an error wherever the types still fit.
constexpr Traits transient() { return { 2, false, false, false, false, false, 0 }; }
constexpr Traits global() { return { 1, false, false, false, false, false, 0 }; }
// Differs from global() in the second and fourth values only.
constexpr Traits perSlotUndoable() { return { 1, true, false, true, false, false, 0 }; }

std::unique_ptr<params::Toggle> onOff (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return params::toggle (id, name, defaultValue, "Off", "On");
}

// A plain switch with the platform's own texts that hosts cannot automate.
std::unique_ptr<params::Toggle> plainSwitch (const juce::String& id, const juce::String& name, bool defaultValue)
{
    // The default goes in twice, first as 0 or 1 in float form and then as the bool. The 1 beside
    // the id is the platform's version hint for the parameter.
    return std::make_unique<params::Toggle> (defaultValue ? 1.0f : 0.0f, juce::ParameterID { id, 1 }, name, defaultValue,
                                             juce::AudioParameterBoolAttributes().withAutomatable (false));
}

std::unique_ptr<params::Float> curve (const juce::String& id, const juce::String& name)
{
    // Whole steps from -50 to 50, with the default 0 in the middle, at position 0.5. Shared by the
    // pedal curve and the global curve.
    return params::makeFloat (id, name, { -50.0f, 50.0f, 1.0f, 1.0f }, 0.0f, {}, 0);
}
} // namespace

// Parameters are added in a fixed sequence. Hosts may address parameters by index, so moving or
// inserting an entry in the host set can shift the ones after it.
DrumParameters createParameters (ParamSet& hostSet, ParamSet& internalSet)
{
    DrumParameters made;

    // Each add takes over the unique_ptr and returns a plain pointer, which is what made keeps;
    // nothing here deletes a parameter.
    made.master = hostSet.add (std::make_unique<MasterHostParameter> ("master", "Master", HostParameter::Kind::Master,
                                                                      std::make_shared<HostParameter::Text>()),
                               transient());
    made.bypass = hostSet.add (onOff ("bypass", "Bypass", false), global());
    {
        auto automation = hostSet.group ("automation", "Automation");
        // The same number goes to the constructor and picks the array place, so automation[5]
        // holds slot 5.
        for (int slot = 0; slot < AutomationParameter::slotCount; ++slot)
            made.automation[(size_t) slot] =
                automation.add (params::withSnapping (std::make_unique<AutomationParameter> (slot), {}), transient());
    }

    // A parameter of its own beside the host's "master": it goes into the internal set, outside
    // any group, and takes the perSlotUndoable traits where master takes transient.
    made.output = internalSet.add (levelParameter ("output", "Output", 12.0f, 0.0f), perSlotUndoable());
    {
        auto performance = internalSet.group ("performance", "Performance");
        made.alternate = performance.add (onOff ("alternate", "Alternate Hands", true), perSlotUndoable());
        made.doubleKick = performance.add (onOff ("doubleKick", "Double Kick", true), perSlotUndoable());
        made.fades = performance.add (onOff ("fades", "Classic Fades", true), perSlotUndoable());
        // The last argument is the index of the default choice: 1 is "Natural".
        made.rules = performance.add (params::choice ("rules", "Rules", { "Classic", "Natural", "Monophonic" }, 1),
                                      perSlotUndoable());
        made.humanize = performance.add (onOff ("humanize", "Humanize", true), perSlotUndoable());
        // Takes global() traits, unlike the other members of this group.
        made.groovePlay = performance.add (plainSwitch ("groovePlay", "Groove Play", false), global());
        // Index 1 makes "x1" the default.
        made.grooveSpeed = performance.add (params::choice ("grooveSpeed", "Groove Speed", { "x1/2", "x1", "x2" }, 1),
                                            perSlotUndoable());
        made.grooveOrigBpm = performance.add (plainSwitch ("grooveOrigBpm", "Groove Original BPM", true),
                                              perSlotUndoable());
    }
    {
        auto curves = internalSet.group ("curves", "Velocity Curves");
        // With pedalCurveNumber 20 the ids become "curve20" and "curve20On". Both come from the
        // same constant, so the curve and its switch stay paired.
        made.pedalCurve = curves.add (curve (curveId (pedalCurveNumber), "Hi-Hat Pedal Curve"), perSlotUndoable());
        made.pedalCurveOn = curves.add (onOff (curveOnId (pedalCurveNumber), "Hi-Hat Pedal Curve On", false),
                                        perSlotUndoable());
        // A fixed id, not built by curveId, and with no "On" switch beside it.
        made.globalCurve = curves.add (curve ("curveGlobal", "Global Curve"), perSlotUndoable());
        made.aftertouch = curves.add (onOff ("aftertouch", "Aftertouch Chokes", false), perSlotUndoable());
        // Default 160 lies at (160 - 50) / 200 = 0.55 of the travel.
        made.doubleKickSpeed = curves.add (params::makeFloat ("doubleKickSpeed", "Double Kick Speed",
                                                              { 50.0f, 250.0f, 1.0f, 1.0f }, 160.0f, "ms", 0),
                                           perSlotUndoable());
    }
    // The copied pointers stay valid only as long as the processors that own the parameters.
    return made;
}
} // namespace halvek::drums
