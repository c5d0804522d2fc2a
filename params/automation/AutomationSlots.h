// The automation slot table and its text form, the value of the "automation" state field: one
// line per bound slot, "slot<TAB>mixer identifier<TAB>label", lines joined with "\n".
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace halvek::drums
{
inline constexpr int automationSlotCount = 32;

struct AutomationSlot
{
    /** A mixer identifier; empty while the slot is free. */
    std::string target;
    /** The display name the target had when it was bound; may be empty. */
    juce::String label;

    bool operator== (const AutomationSlot&) const = default;
};

/** Slot n belongs to the automation parameter n + 1. */
using AutomationSlots = std::array<AutomationSlot, automationSlotCount>;

/** The table a slot text describes. Never fails: lines (ended by LF, CR LF or CR) without a slot
    field of digits naming 0..31 (an empty field names 0) and a non-empty target are skipped; a later
    line for a slot replaces an earlier one; fields after the label are ignored; lines that are not
    well-formed UTF-8 (overlong forms included) are skipped. */
AutomationSlots parseAutomationSlots (const juce::String& text);

/** The slot text: bound slots in ascending order, no line break after the last line. A target
    holding a tab or line break cannot be written and is left out; tabs and line breaks in a label
    are written as blanks, so no label can add a field or add or split a line. */
juce::String formatAutomationSlots (const AutomationSlots& slots);

/** Whether a target can stand in the slot text (no tab, CR or LF). */
bool isWritableAutomationTarget (const std::string& target);
} // namespace halvek::drums
