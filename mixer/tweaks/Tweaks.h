// The user's fine adjustments over a kit: trims per trigger, velocity curves per piece and
// microphone stem polarity and delay, kept as the "tweaks" and "curves" texts. Edits copy the set,
// change the copy and apply it; the settings' change callbacks reload the members. Message thread.
#pragma once

#include "core/state/Field.h"
#include "host/kits/LoadedKit.h"
#include "params/stateids/TweakStore.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace halvek::drums
{
class Tweaks : public TweakStore
{
public:
    // Installs the change callbacks of both settings and reloads once.
    Tweaks (Field<juce::String>& tweaks, Field<juce::String>& curves);
    ~Tweaks() override = default;
    Tweaks (const Tweaks&) = delete;
    Tweaks& operator= (const Tweaks&) = delete;

    // Parses both settings; moves curves that older texts kept in "tweaks" to "curves" (answering
    // false, the writes reload again). True when the members were replaced.
    bool reload();
    // Writes each setting whose text changes, under the label.
    void apply (const TweakSet& edited, const juce::String& undoLabel) override;
    const TweakSet& tweakSet() const override { return current; }
    const StemLevelHooks& stemLevelHooks() const override { return levels; }

    // Values are read within their limits (trims -12..12 dB, curves -50..50, stem levels -60..12
    // dB, delays 0..10 ms); non-finite values read as absent; anything unreadable is skipped.
    static TweakSet parse (const juce::String& text);
    static CurveSettings parseCurves (const juce::String& text);
    // The empty string for an empty set (curves are not written here).
    static juce::String format (const TweakSet& set);
    static juce::String formatCurves (const CurveSettings& curves);

    // Every piece takes the amount (limited to -50..50) and keeps its on flag. "Velocity curves".
    void setGlobalCurve (const sampler::KitDescription& kit, int amount);
    // Removes the legacy return-size trims.
    void dropReturnSizes();

    // Writes the trigger trims, curve requests, microphone levels and the stems' polarity and delay
    // (the kit's own combined with the tweaks') into the playing kit. Message thread; the engine
    // reads each entry as one atomic word.
    void applyTo (LoadedKit& kit) const;

    // Called after a reload that replaced the members.
    std::function<void()> onChanged;
    // The mixer host's microphone levels, installed when it is attached.
    StemLevelHooks levels;

private:
    Field<juce::String>& tweaksField;
    Field<juce::String>& curvesField;
    TweakSet current;
};
} // namespace halvek::drums
