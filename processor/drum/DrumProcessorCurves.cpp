// The velocity-curve parameters as the tick keeps them: a gesture on the global curve applies its
// amount to every piece of the playing kit, a gesture on the hi-hat pedal curve switches that
// curve on; values restored without a gesture change nothing here. And the kit surface's reset of
// both curves, as three host gestures. Message thread.
#include "processor/drum/DrumProcessor.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
// Sets a parameter's plain value inside a change gesture of its own, telling the host.
void setAsGesture (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    parameter.endChangeGesture();
}
} // namespace

void DrumProcessor::watchCurves()
{
    globalCurveWatch.watch (parameters.globalCurve);
    pedalCurveWatch.watch (parameters.pedalCurve);
    if (parameters.globalCurve != nullptr)
        lastGlobalCurve = parameters.globalCurve->get();
    if (parameters.pedalCurve != nullptr)
        lastPedalCurve = parameters.pedalCurve->get();
}

void DrumProcessor::applyCurveParameters()
{
    if (auto* global = parameters.globalCurve)
    {
        const float g = global->get();
        if (globalCurveWatch.moved() && g != lastGlobalCurve)
            if (const auto* kit = kitHost_.current(); kit != nullptr && onGlobalCurve)
                onGlobalCurve (kit->kit, (int)std::lround (g));
        lastGlobalCurve = g;
    }
    if (auto* pedal = parameters.pedalCurve)
    {
        const float h = pedal->get();
        if (pedalCurveWatch.moved() && h != lastPedalCurve && parameters.pedalCurveOn != nullptr &&
            static_cast<juce::AudioProcessorParameter*> (parameters.pedalCurveOn)->getValue() < 0.5f)
            setAsGesture (*parameters.pedalCurveOn, 1.0f);
        lastPedalCurve = h;
    }
}

void DrumProcessor::resetCurves()
{
    if (parameters.pedalCurve != nullptr)
        setAsGesture (*parameters.pedalCurve, 0.0f);
    if (parameters.pedalCurveOn != nullptr)
        setAsGesture (*parameters.pedalCurveOn, 0.0f);
    if (parameters.globalCurve != nullptr)
        setAsGesture (*parameters.globalCurve, 0.0f);
}
} // namespace halvek::drums
