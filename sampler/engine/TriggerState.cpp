// Building the trigger state: velocity map, curve and state interning, humanizers, strokes and
// the note table.
#include "sampler/engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
// Turns a kit description into the tables the trigger logic reads by index. The build resets the
// settings and lists, replaces curve and state names with small integers, then makes the
// per-trigger and per-piece records in kit order, so a trigger's index is valid in each
// per-trigger list. The note table comes last, from the kit's first mapping, and can be rebuilt
// alone when another mapping is selected.
TriggerState::Table velocityMapFor (int velocityMid)
{
    TriggerState::Table map {};
    // The divisor is ln 0.5, because velocity 64 sits halfway, at 63/126. Raising 0.5 to this
    // exponent gives (velocityMid - 1) / 126: a mid of 64 yields exponent 1 and an unchanged map,
    // a mid of 32 about 2.02, which takes 64 to 32.
    const double exponent = std::log ((velocityMid - 1) / 126.0) / -0.6931471805599453;
    for (int v = 1; v < 128; ++v)
    {
        const long mapped = std::lround (std::pow ((v - 1) / 126.0, exponent) * 126.0 + 1.0);
        map[(std::size_t) v] = (std::int32_t) std::clamp (mapped, 1L, 127L);
    }
    return map;
}

int TriggerState::internCurve (const std::string& name)
{
    for (std::size_t i = 0; i < curveNames.size(); ++i)
        if (curveNames[i] == name)
            return (int) i;
    curveNames.push_back (name);
    // Names and curves grow together, so one index serves both lists.
    Table identity {};
    for (int k = 0; k < 128; ++k)
        identity[(std::size_t) k] = k;
    curves.push_back (identity);
    return (int) curveNames.size() - 1;
}

int TriggerState::internState (const std::string& name)
{
    for (std::size_t i = 0; i < stateNames.size(); ++i)
        if (stateNames[i] == name)
            return (int) i;
    stateNames.push_back (name);
    return (int) stateNames.size() - 1;
}

void Engine::buildTriggers (TriggerState& state, const KitDescription& kit, double sampleRate)
{
    state.alternate.store (1);
    state.doubleKick.store (0);
    state.pedalController.store (4);
    state.pedalInvert.store (0);
    state.humanize.store (0);
    state.aftertouch.store (1);
    state.pedalCurve.store (0);
    state.doubleKickMs.store (-1.0f);
    state.tempo.store (0.0f);
    // Only the address is kept, so the kit must outlive the state; selectMapping reads through it.
    state.kit = &kit;
    state.sampleRate = sampleRate;
    state.velocityMap = velocityMapFor (kit.velocityMid);

    state.curveNames.clear();
    state.stateNames.clear();
    state.curves.clear();
    state.curveOfTrigger.clear();
    state.stateOfTrigger.clear();
    state.stateTrackers.clear();
    state.doubleKickTrackers.clear();
    state.humanizers.clear();
    state.strokeLists.clear();
    state.rolls.clear();
    state.pedalTableCurve = 0;
    state.pedalTable.fill (0);
    state.pedalPosition = 0;
    state.pedalShown.store (0, std::memory_order_relaxed);
    state.randomState = 12345;

    for (const auto& trigger : kit.triggers)
    {
        state.curveOfTrigger.push_back (state.internCurve (trigger.velocityCurve));
        state.stateOfTrigger.push_back (trigger.alteration.state.empty() ? -1 : state.internState (trigger.alteration.state));
    }
    // Sized only now, since the loop above decides how many distinct states there are.
    state.stateTrackers.resize (state.stateNames.size());
    for (std::size_t p = 0; p < kit.pieces.size(); ++p)
        state.humanizers.emplace_back ((std::uint32_t) (1234 + p));
    state.doubleKickTrackers.resize (kit.triggers.size());
    for (const auto& trigger : kit.triggers)
    {
        // A flam becomes two strokes: the grace at delay 0 with its velocity offset, then the main
        // one after delayMs with offset 0.
        if (trigger.kind == TriggerKind::flam)
            state.strokeLists.push_back ({ { 0.0f, 1.0f, trigger.grace.graceVelocityOffset, trigger.grace.graceAlteration },
                                           { trigger.grace.delayMs, 1.0f, 0, trigger.grace.mainAlteration } });
        else
            state.strokeLists.push_back (trigger.strokes);
    }
    if (state.rolls.capacity() < 16)
        state.rolls.reserve (16);
    // Atomics can be neither copied nor moved, so a new vector is built and its storage taken over
    // instead of resizing the old one.
    state.triggerTrimDb = std::vector<std::atomic<float>> (kit.triggers.size());
    for (auto& trim : state.triggerTrimDb)
        trim.store (0.0f);
    state.noteTrigger.fill (-1);
    if (! kit.mappings.empty())
        selectMapping (state, 0);
}

void Engine::selectMapping (TriggerState& state, int mapping)
{
    state.selectedMapping = mapping;
    TriggerState::Table notes {};
    notes.fill (-1);
    // An unknown mapping leaves every note at -1. The unsigned cast below makes negative notes
    // huge, so one comparison rejects both ends; for a note listed twice, the later entry wins.
    const auto* kitRecord = state.kit;
    if (kitRecord != nullptr && mapping >= 0 && (std::size_t) mapping < kitRecord->mappings.size())
        for (const auto& entry : kitRecord->mappings[(std::size_t) mapping].notes)
            for (const auto note : entry.notes)
                if ((std::uint32_t) note <= 127u)
                    notes[(std::size_t) note] = entry.trigger;
    state.noteTrigger = notes;
}
} // namespace halvek::sampler
