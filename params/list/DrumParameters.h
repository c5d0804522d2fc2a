// The drum instrument's parameter list: the host set (master, bypass, 32 automation slots) and
// the internal set (output level, performance switches, velocity curves), made once per processor.
#pragma once

#include "params/factories/ParameterFactories.h"
#include "params/host/AutomationParameter.h"
#include "params/host/HostParameter.h"
#include "params/sets/ParamSet.h"

#include <array>

namespace halvek::drums
{
// Typed pointers to every parameter made; the parameters belong to their processors or groups.
struct DrumParameters
{
    HostParameter* master = nullptr;
    params::Toggle* bypass = nullptr;
    std::array<AutomationParameter*, AutomationParameter::slotCount> automation {};

    juce::AudioParameterFloat* output = nullptr;
    params::Toggle* alternate = nullptr;
    params::Toggle* doubleKick = nullptr;
    params::Toggle* fades = nullptr;
    params::Choice* rules = nullptr;
    params::Toggle* humanize = nullptr;
    params::Toggle* groovePlay = nullptr;
    params::Choice* grooveSpeed = nullptr;
    params::Toggle* grooveOrigBpm = nullptr;
    params::Float* pedalCurve = nullptr;      // "curve20"
    params::Toggle* pedalCurveOn = nullptr;   // "curve20On"
    params::Float* globalCurve = nullptr;     // "curveGlobal"
    params::Toggle* aftertouch = nullptr;
    params::Float* doubleKickSpeed = nullptr;
};

// The number of the hi-hat pedal's velocity curve.
inline constexpr int pedalCurveNumber = 20;

// Fills both sets in list order: the host set's owner gets the host parameters, the internal
// set's owner (the parameter store) the internal ones. Called once, before the state attaches them.
DrumParameters createParameters (ParamSet& hostSet, ParamSet& internalSet);
} // namespace halvek::drums
