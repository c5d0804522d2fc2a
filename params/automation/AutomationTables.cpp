// Publication and retirement of resolved automation tables.
#include "params/automation/AutomationTables.h"

#include <algorithm>

namespace halvek::drums
{
AutomationTables::~AutomationTables()
{
    published.store (nullptr);
}

void AutomationTables::publish (std::unique_ptr<ResolvedAutomation> table)
{
    table->sequence = nextSequence++;
    const ResolvedAutomation* next = table.get();

    const auto* previous = published.exchange (next, std::memory_order_acq_rel);
    jassert (previous == owned.get());
    juce::ignoreUnused (previous);

    if (owned != nullptr)
        retired.push_back (std::move (owned));
    owned = std::move (table);

    reclaim();
}

void AutomationTables::reclaim()
{
    // The audio thread's table in use is never older than the one it acknowledged last: it
    // acknowledges each table right after loading it, and published tables only get newer.
    const auto inUseFrom = acknowledged.load (std::memory_order_acquire);
    std::erase_if (retired, [inUseFrom] (const auto& table) { return table->sequence < inUseFrom; });
}

void AutomationTables::reclaimAllWhileAudioStopped()
{
    retired.clear();
}

const ResolvedAutomation* AutomationTables::acquire() noexcept
{
    const auto* table = published.load (std::memory_order_acquire);
    if (table != nullptr)
        acknowledged.store (table->sequence, std::memory_order_release);
    return table;
}

bool AutomationTables::newerPublished() const noexcept
{
    // The published table outlives this read: it is retired only once another is published, and
    // freed only once the audio thread has acquired a newer one still.
    const auto* table = published.load (std::memory_order_acquire);
    return table != nullptr && table->sequence != acknowledged.load (std::memory_order_relaxed);
}
} // namespace halvek::drums
