// What the keys show: the playing kit's key colour and fallback tables from its description, the
// colour and row kind of every note of the map in effect, and the trigger that sounds in place of
// one whose piece has no sound loaded. Message thread.
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
void DrumProcessor::applyKitKeyTables (const juce::var& kitFields)
{
    kitFallbacks.clear();
    kitFallbackTriggers.clear();
    kitKeyColours.clear();
    // A key whose value has the wrong form is skipped; names are case-sensitive.
    if (auto* fallbacks = kitFields["fallbacks"].getDynamicObject())
        for (const auto& property : fallbacks->getProperties())
            if (const auto* pieces = property.value.getArray())
                for (const auto& piece : *pieces)
                    kitFallbacks[property.name.toString().toStdString()].push_back (
                        piece.toString().toStdString());
    if (auto* triggers = kitFields["fallbackTriggers"].getDynamicObject())
        for (const auto& property : triggers->getProperties())
            kitFallbackTriggers[property.name.toString().toStdString()] =
                property.value.toString().toStdString();
    if (auto* colours = kitFields["keyColours"].getDynamicObject())
        for (const auto& property : colours->getProperties())
            if (property.value.isString())
                if (const auto index = keyColourIndex (property.value.toString().toStdString()))
                    kitKeyColours[property.name.toString().toStdString()] = *index;
}

std::array<std::uint8_t, 128> DrumProcessor::keyColours() const
{
    return keyColoursOf (surface, kitKeyColours);
}

std::array<std::int32_t, 128> DrumProcessor::noteKinds() const
{
    return noteKindsOf (surface);
}

int DrumProcessor::soundingTrigger (int trigger)
{
    const auto* kit = kitHost_.current();
    if (kit == nullptr)
        return trigger;
    const auto canSoundPiece = [this] (int piece) { return canSound (piece); };
    return soundingPiece (kit->kit, trigger, kitFallbacks, canSoundPiece, kitFallbackTriggers);
}

void DrumProcessor::bindNoteViews()
{
    surface.keyColours = [this] { return keyColours(); };
    surface.noteKinds = [this] { return noteKinds(); };
    surface.soundingTrigger = [this] (int trigger) { return soundingTrigger (trigger); };
}
} // namespace halvek::drums
