// A small state with one field of each kind in each place, for the state store's tests.
#pragma once

#include "core/state/Field.h"
#include "core/state/State.h"

#include <vector>

namespace halvek::test
{
inline Traits traits (std::uint32_t scope, bool perSlot, bool undoable = false, std::uint32_t tags = 0,
                      bool inPresets = false)
{
    Traits t;
    t.scope = scope;
    t.perSlot = perSlot;
    t.undoable = undoable;
    t.inPresets = inPresets;
    t.tags = tags;
    return t;
}

struct TestState : State
{
    explicit TestState (int historyMode = 0) : State ("TEST", 6, 2, historyMode) {}

    Field<juce::String> name { *this, "name", "none", traits (1, true, true, 1, true) };
    Field<int> tempo { *this, "tempo", 120, traits (1, true, true), std::nullopt, std::pair { 30, 300 } };
    Field<float> gain { *this, "gain", 0.5f, traits (1, false, true, 0, true) };
    Field<bool> locked { *this, "locked", false, traits (1, false, false, 1) };
    Field<juce::String> theme { *this, "theme", "dark", traits (0, false) };
    Field<int> scratch { *this, "scratch", 0, traits (2, false) };
};

// Counts begin and end calls and remembers the kinds.
struct RecordingObserver : BulkEditObserver
{
    std::vector<int> begins;
    int ends = 0;
    void begin (int kind) override { begins.push_back (kind); }
    void end() override { ++ends; }
};
} // namespace halvek::test
