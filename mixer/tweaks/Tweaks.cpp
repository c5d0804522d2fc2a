// The tweaks texts, their reload and their application to the playing kit.
#include "mixer/tweaks/Tweaks.h"

#include "mixer/mix/JsonText.h"
#include "params/stateids/TweakReads.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums
{
namespace
{
// Holds the current tweaks in step with two text fields and pushes them into a loaded kit's
// engine. When either field reports a change, reload parses both texts into the current set and
// onChanged is called. Edits work on a copy of the current set and go through apply, which writes
// the texts and leaves the current set to a later reload. Curves have a text of their own, apart
// from the other tweaks. applyTo copies the current values into the engine's atomics and the kit's
// curve amounts.
juce::Identifier identifier (const std::string& text)
{
    return juce::Identifier (juce::String::fromUTF8 (text.data(), (int)text.size()));
}

// Stage values are kept, not used: bounded so that the written text reads back (the JSON reader
// takes at most 18 integer digits, and the writer writes whole numbers out in full).
constexpr float stageLimit = 1.0e15f;

// A finite number limited to [low, high]; none for anything else.
std::optional<float> bounded (const juce::var& v, float low, float high)
{
    // A missing member converts to 0 and passes the test below, so the empty result is left for
    // NaN and infinities.
    const double d = (double)v;
    if (!std::isfinite (d))
        return std::nullopt;
    // Clamping comes before the cast, so a huge double such as 1e300 is never narrowed outside the
    // float range.
    return (float)std::clamp (d, (double)low, (double)high);
}

template <typename Visit> void forEachProperty (const juce::var& object, Visit&& visit)
{
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            visit (property.name.toString().toStdString(), property.value);
}

void readCurves (const juce::var& object, CurveSettings& curves)
{
    forEachProperty (object,
                     [&] (const std::string& key, const juce::var& value)
                     {
                         CurveSetting curve;
                         // The fraction is cut off: 12.7 becomes 12, and 80 is first limited to
                         // 50.
                         if (const auto amount = bounded (value["amount"], -50.0f, 50.0f))
                             curve.value = (int)*amount;
                         curve.enabled = (bool)value["on"];
                         // A switched-off curve is stored too, so its amount survives until it is
                         // switched on again.
                         curves[key] = curve;
                     });
}

juce::var curvesJson (const CurveSettings& curves)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    for (const auto& [key, curve] : curves)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("amount", curve.value);
        entry->setProperty ("on", curve.enabled);
        object->setProperty (identifier (key), juce::var (entry));
    }
    return result;
}
} // namespace

Tweaks::Tweaks (Field<juce::String>& tweaks, Field<juce::String>& curves)
    : tweaksField (tweaks), curvesField (curves)
{
    // The handlers capture this, so the object must stay at its address for as long as the fields
    // can call them.
    const auto changed = [this] (const juce::String&)
    {
        if (reload() && onChanged)
            onChanged();
    };
    tweaksField.onChange = changed;
    curvesField.onChange = changed;
    // The handlers are in place before this first load because reload may itself rewrite the
    // fields and return without filling the current set.
    reload();
}

TweakSet Tweaks::parse (const juce::String& text)
{
    TweakSet set;
    const auto parsed = parseJsonText (text);
    if (parsed.getDynamicObject() == nullptr)
        return set;
    forEachProperty (parsed["trims"],
                     [&] (const std::string& key, const juce::var& value)
                     {
                         if (const auto db = bounded (value, -12.0f, 12.0f))
                             set.trims[key] = *db;
                     });
    readCurves (parsed["curves"], set.curves);
    forEachProperty (parsed["stems"],
                     [&] (const std::string& key, const juce::var& value)
                     {
                         StemTweak stem;
                         // The floor of -60 is more than a limit: applyTo turns it into silence.
                         stem.volumeDb = bounded (value["level"], -60.0f, 12.0f).value_or (0.0f);
                         stem.invert = (bool)value["invert"];
                         stem.delayMs = bounded (value["delay"], 0.0f, 10.0f).value_or (0.0f);
                         set.stems[key] = stem;
                     });
    forEachProperty (parsed["stage"],
                     [&] (const std::string& key, const juce::var& value)
                     {
                         // The entry is kept only as a whole: an array of another length, or one
                         // non-finite number, drops both values.
                         if (const auto* pair = value.getArray(); pair != nullptr && pair->size() == 2)
                         {
                             const auto a = bounded (pair->getReference (0), -stageLimit, stageLimit);
                             const auto b = bounded (pair->getReference (1), -stageLimit, stageLimit);
                             if (a && b)
                                 set.stage[key] = {*a, *b};
                         }
                     });
    set.stagePanOff = (bool)parsed["stagePanOff"];
    return set;
}

CurveSettings Tweaks::parseCurves (const juce::String& text)
{
    CurveSettings curves;
    // Here the whole text is the curve map; in the tweaks text the same map sits under "curves".
    readCurves (parseJsonText (text), curves);
    return curves;
}

juce::String Tweaks::format (const TweakSet& set)
{
    // An empty set gives an empty text, not an object of empty members, so apply sees no
    // difference from a field that was never filled.
    if (set.trims.empty() && set.curves.empty() && set.stems.empty() && set.stage.empty() && !set.stagePanOff)
        return {};
    auto* root = new juce::DynamicObject();
    juce::var result (root);
    auto* trims = new juce::DynamicObject();
    for (const auto& [key, db] : set.trims)
        trims->setProperty (identifier (key), (double)db);
    root->setProperty ("trims", juce::var (trims));
    root->setProperty ("curves", curvesJson (set.curves));
    auto* stems = new juce::DynamicObject();
    for (const auto& [key, stem] : set.stems)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("level", (double)stem.volumeDb);
        entry->setProperty ("invert", stem.invert);
        entry->setProperty ("delay", (double)stem.delayMs);
        stems->setProperty (identifier (key), juce::var (entry));
    }
    root->setProperty ("stems", juce::var (stems));
    auto* stage = new juce::DynamicObject();
    for (const auto& [key, pair] : set.stage)
        stage->setProperty (identifier (key),
                            juce::Array<juce::var>{(double)pair.first, (double)pair.second});
    root->setProperty ("stage", juce::var (stage));
    // Written only when true, since a missing switch reads back as false.
    if (set.stagePanOff)
        root->setProperty ("stagePanOff", true);
    return writeJsonText (result);
}

juce::String Tweaks::formatCurves (const CurveSettings& curves)
{
    return curves.empty() ? juce::String() : writeJsonText (curvesJson (curves));
}

bool Tweaks::reload()
{
    auto parsed = parse (tweaksField.get());
    if (!parsed.curves.empty())
    {
        // Older texts kept the curves here: they move to "curves" unless that already holds some.
        if (curvesField.get().isEmpty())
            curvesField.set (formatCurves (parsed.curves));
        parsed.curves.clear();
        tweaksField.set (format (parsed));
        // False tells the change handler not to call onChanged: the current set has not been
        // replaced by this call.
        return false;
    }
    // From here on the curves come from their own field; the tweaks text held none.
    parsed.curves = parseCurves (curvesField.get());
    current = std::move (parsed);
    return true;
}

void Tweaks::apply (const TweakSet& edited, const juce::String& undoLabel)
{
    auto withoutCurves = edited;
    withoutCurves.curves.clear();
    // Each text is set only when it differs, so an edit of the curves alone leaves the tweaks
    // field untouched, and an edit without effect sets neither.
    if (const auto text = format (withoutCurves); text != tweaksField.get())
        tweaksField.set (text, undoLabel);
    if (const auto text = formatCurves (edited.curves); text != curvesField.get())
        curvesField.set (text, undoLabel);
}

void Tweaks::setGlobalCurve (const sampler::KitDescription& kit, int amount)
{
    amount = std::clamp (amount, -50, 50);
    auto next = current;
    // The on/off state is read from the current set while the copy is changed, so one piece's new
    // entry cannot influence the next lookup. Curves stored for pieces outside this kit stay as
    // they are.
    for (int p = 0; p < (int)kit.pieces.size(); ++p)
        next.curves[kit.pieces[(std::size_t)p].id] = {amount, pieceCurve (kit, p, current).enabled};
    apply (next, "Velocity curves");
}

void Tweaks::dropReturnSizes()
{
    auto next = current;
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the key.
    std::erase_if (next.trims, [] (const auto& entry) { return entry.first.rfind ("returnSize@", 0) == 0; });
    apply (next, {});
}

void Tweaks::applyTo (LoadedKit& loaded) const
{
    if (loaded.engine == nullptr)
        return;
    const auto& kit = loaded.kit;
    auto& engine = *loaded.engine;
    auto& mix = engine.mixState;
    // Every entry is one atomic word: the audio thread sees each old or new value, never a torn one.
    auto& trims = engine.triggerState.triggerTrimDb;
    // Stops at the shorter of the two lists, so triggers beyond the engine's slots are skipped.
    for (std::size_t t = 0; t < kit.triggers.size() && t < trims.size(); ++t)
        trims[t].store (storedTrim (current, kit.triggers[t]), std::memory_order_relaxed);
    for (int p = 0; p < (int)kit.pieces.size(); ++p)
    {
        const auto curve = pieceCurve (kit, p, current);
        // A disabled curve is sent as the noCurve marker, not as amount 0. The array must hold an
        // entry for each piece of the kit.
        if (loaded.curveAmounts != nullptr)
            loaded.curveAmounts[(std::size_t)p].store (curve.enabled ? curve.value : LoadedKit::noCurve);
        const auto first =
            (std::size_t)p < mix.firstStem.size() ? (std::size_t)mix.firstStem[(std::size_t)p] : 0;
        const auto& stems = kit.pieces[(std::size_t)p].stems;
        for (int s = 0; s < (int)stems.size(); ++s)
        {
            const auto stem = stemState (kit, p, s, current, levels);
            // The engine keeps the stems of all pieces in one row. If a piece's first stem is at
            // 5, its second stem (s = 1) is at 6.
            const auto x = first + (std::size_t)s;
            if (x < mix.stemLevelDb.size())
                mix.stemLevelDb[x].store (stem.volumeDb <= -60.0f ? -std::numeric_limits<float>::infinity()
                                                                  : stem.volumeDb);
            // The kit's own polarity and delay combine with the tweak's.
            const auto& own = stems[(std::size_t)s];
            // Two inversions cancel: the stored flag is 1 only when exactly one of the kit and the
            // tweak inverts.
            if (x < mix.stemInvert.size())
                mix.stemInvert[x].store (own.invert != stem.invert ? 1 : 0, std::memory_order_relaxed);
            if (x < mix.stemDelayMs.size())
            {
                const float delay = own.delayMs + stem.delayMs;
                // The finite test is needed because clamp would pass NaN through. A kit delay of 3
                // ms and a tweak of 10 ms add up to 13 ms before the limit is applied.
                mix.stemDelayMs[x].store (std::isfinite (delay)
                                              ? std::clamp (delay, 0.0f, sampler::MixState::maxStemDelayMs)
                                              : 0.0f,
                                          std::memory_order_relaxed);
            }
        }
    }
}
} // namespace halvek::drums
