// The "PRESETS" session section: the slot records written with the session and read back.
#include "presets/PresetManager.h"

#include "presets/FileNameCoding.h"

namespace halvek
{
namespace
{
// The words, not the enum numbers, go into the session, and originOf reads the same words back, so
// both switches must change together. A value outside the enum is written as "none".
const char* originWord (int origin)
{
    switch (origin)
    {
    case PresetSlot::user:
        return "user";
    case PresetSlot::factory:
        return "factory";
    case PresetSlot::orphan:
        return "orphan";
    case PresetSlot::defaults:
        return "default";
    default:
        return "none";
    }
}

// Matching is exact and case-sensitive; an empty or unknown word yields none, so a record without
// a readable origin is not treated as a preset.
int originOf (const juce::String& word)
{
    if (word == "user")
        return PresetSlot::user;
    if (word == "factory")
        return PresetSlot::factory;
    if (word == "orphan")
        return PresetSlot::orphan;
    if (word == "default")
        return PresetSlot::defaults;
    return PresetSlot::none;
}
} // namespace

void PresetManager::writeSlots (juce::ValueTree& section) const
{
    // No index is written: a child's position is its slot number, and readSlots relies on that
    // order.
    for (const auto& slot : slots)
    {
        juce::ValueTree child ("SLOT");
        child.setProperty ("id", slot.id.toText(), nullptr);
        child.setProperty ("name", slot.name, nullptr);
        child.setProperty ("origin", originWord (slot.origin), nullptr);
        // A ValueTree node can have only one parent and shares its data between handles, so the
        // section gets its own copy and the slot's record stays apart from it.
        if (slot.saved.isValid())
            child.appendChild (slot.saved.createCopy(), nullptr);
        section.appendChild (child, nullptr);
    }
}

void PresetManager::readSlots (const juce::ValueTree& section)
{
    // Surplus children are ignored, and slots beyond the last child keep the record they had.
    for (int i = 0; i < section.getNumChildren() && i < (int)slots.size(); ++i)
    {
        const auto child = section.getChild (i);
        auto& slot = slots[(size_t)i];
        slot.id = PresetId::parse (child["id"].toString());
        slot.name = child["name"].toString();
        slot.origin = originOf (child["origin"].toString());
        slot.saved = child.getNumChildren() > 0 ? child.getChild (0).createCopy() : juce::ValueTree();
        // Snapshots are not part of the written record, so the sections' values at this moment
        // become the saved ones.
        slot.savedSnapshots = sectionSnapshots();
        if (slot.origin == PresetSlot::user && !userPresetFile (slot.id.path, spec).existsAsFile())
        {
            repairSlotId (slot);
            // The repair may have changed the id, so the file is looked up again. If it is still
            // absent the slot becomes an orphan but keeps its id and saved tree, which lets
            // saveCurrent write the file anew.
            if (slot.origin == PresetSlot::user && !userPresetFile (slot.id.path, spec).existsAsFile())
                slot.origin = PresetSlot::orphan;
        }
    }
    changed();
}

void PresetManager::repairSlotId (PresetSlot& slot) const
{
    // Each part is encoded on its own so that the "/" between folders is not encoded with them.
    juce::StringArray parts;
    for (const auto& part : juce::StringArray::fromTokens (slot.id.path, "/", {}))
        parts.add (encodeFileName (part, true));
    const auto repaired = parts.joinIntoString ("/");
    // The id changes only when the new path differs and its file exists; otherwise the slot is
    // left as it was for the caller to judge.
    if (repaired == slot.id.path || !userPresetFile (repaired, spec).existsAsFile())
        return;
    slot.id = {PresetId::user, repaired};
    const auto last = repaired.contains ("/") ? repaired.fromLastOccurrenceOf ("/", false, false) : repaired;
    slot.name = decodeFileName (last, true);
}
} // namespace halvek
