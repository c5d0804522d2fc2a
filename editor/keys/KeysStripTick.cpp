// The strip's 60 Hz step and its label rebuild: everything it shows is read from the processor
// here, and only a visible change repaints.
#include "editor/keys/KeysStrip.h"

#include "processor/drum/DrumProcessor.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
// Keeps the strip's cached values in step with the processor by polling. Each tick compares
// current values with the stored ones, saves what differs and gathers the visible changes in one
// flag, which decides at the end whether the strip and the keyboard repaint. A new note map or kit
// generation goes through relabel first, because the status text built later in the same tick
// reads the labels it fills.
const juce::String dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
} // namespace

void KeysStrip::relabel()
{
    // Labels must be emptied first, since the loop below fills only empty ones. With pieces A (36,
    // 38) and B (38, 40), notes 36 and 38 show A and 40 shows B. Notes outside 0 to 127 are
    // skipped, as they would index past the labels.
    for (auto& label : labels)
        label.clear();
    colours = processor.keyColours();
    const auto noteKinds = processor.noteKinds();
    std::copy (noteKinds.begin(), noteKinds.end(), kinds.begin());
    // The first piece on a note names it.
    for (const auto& row : processor.surface.pieceRows())
        for (const int note : {row.note1, row.note2})
            if (note >= 0 && note < 128 && labels[(std::size_t)note].empty())
                labels[(std::size_t)note] = row.triggerName;
    layout();
    repaint();
}

void KeysStrip::tick (double now)
{
    nowMs = now;
    bool changed = false;
    auto& maps = processor.surface.drumMaps;

    const auto mapText = processor.state_.noteMap.get();
    const int generation = processor.surface.kitGeneration ? processor.surface.kitGeneration() : 0;
    // A new map text relabels at once, but a new kit generation waits while holdRelabel returns
    // true. The stored generation is not updated during the wait, so the difference remains and
    // the first tick after the hold relabels.
    if (mapText != lastMapText || (generation != mapGeneration && !(holdRelabel && holdRelabel())))
    {
        lastMapText = mapText;
        mapGeneration = generation;
        relabel();
    }

    const int cc = processor.state_.hihatCC.get();
    if (cc != shownCC)
    {
        shownCC = cc;
        pedal.setTooltip ("Hi-Hat Pedal position. Drag to try different openings.");
        changed = true;
    }
    const bool icons = processor.state_.keyIcons.get();
    changed |= icons != showIcons;
    showIcons = icons;

    const int pedalValue = processor.lastHihatValue.load();
    if (pedalValue != shownPedalValue)
    {
        shownPedalValue = pedalValue;
        // The control is left alone while the mouse holds it, so incoming values don't pull
        // against the drag. Without dontSendNotification this update would be reported like a
        // user's change.
        if (!pedal.isMouseButtonDown())
            pedal.setValue (pedalValue, juce::dontSendNotification);
        changed = true;
    }
    const bool invert = maps.invertCC && maps.invertCC();
    changed |= invert != inverted;
    inverted = invert;

    // On for the first half of each 500 ms: a time of 1200 leaves 200 and is lit, 1300 leaves 300
    // and is dark.
    const bool blink = maps.ccLearnPending && std::fmod (now, 500.0) < 250.0;
    changed |= blink != learnBlink;
    learnBlink = blink;

    for (std::size_t n = 0; n < 128; ++n)
    {
        const int count = processor.keyNoteOns[n].load();
        // Any difference counts as one flash, however many hits fell between two ticks. The first
        // tick only stores the counts, so notes played before it light nothing.
        if (count != noteCounts[n])
        {
            noteCounts[n] = count;
            if (primed)
            {
                litUntilMs[n] = now + litMs;
                lastHitNote = (int)n;
                changed = true;
            }
        }
        // Zero means not lit, so an expired key asks for one repaint and not one on every tick.
        if (litUntilMs[n] > 0.0 && litUntilMs[n] <= now)
        {
            litUntilMs[n] = 0.0;
            changed = true;
        }
    }
    primed = true;

    auto name = juce::String (maps.effectiveName());
    if (name.isEmpty())
        name = "Default";
    else if (!maps.userMapExists() && name == "GM")
        name = "General MIDI";
    mapChoice.setTooltip ("Drum map: " + name);

    zoomOutPill.setEnabled (octavesShown < 10);
    zoomInPill.setEnabled (octavesShown >= 4);
    const int zoomSetting = processor.state_.keysZoom.get();
    if (zoomSetting != zoom)
    {
        zoom = zoomSetting;
        layout();
        changed = true;
    }

    // A hovered key takes precedence over the last one hit; if both are negative the status is
    // empty.
    const int note = hoveredNote >= 0 ? hoveredNote : lastHitNote;
    const auto status = note >= 0 ? keyText (note) + dot + juce::String (labels[(std::size_t)note]) : juce::String();
    changed |= status != statusText;
    statusText = status;

    if (learnPill.on != learnBlink)
    {
        learnPill.on = learnBlink;
        learnPill.repaint();
    }
    if (invertPill.on != inverted)
    {
        invertPill.on = inverted;
        invertPill.repaint();
    }
    if (changed)
    {
        repaint();
        keyboard.repaint();
    }
}
} // namespace halvek::drums
