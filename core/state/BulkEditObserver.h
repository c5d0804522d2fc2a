// Watches multi-value changes of the state: one begin and one end per outermost bulk edit.
#pragma once

namespace halvek
{
// Kinds of bulk edit, as passed to BulkEditObserver::begin.
enum BulkEditKind : int
{
    sessionRead = 0,
    presetApplied = 1,
    slotSwitched = 2,
    historyRestored = 4,
    factoryDefaults = 5,
};

class BulkEditObserver
{
public:
    virtual ~BulkEditObserver() = default;
    virtual void begin (int kind) = 0;
    virtual void end() = 0;
};
} // namespace halvek
