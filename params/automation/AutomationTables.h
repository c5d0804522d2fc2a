// The hand-over of resolved automation tables to the audio thread: one atomic pointer to the
// published table, which the audio thread acknowledges at every block; replaced tables are
// retired and freed on the message thread once the audio thread has acknowledged a newer one.
#pragma once

#include "params/automation/ResolvedAutomation.h"

#include <atomic>
#include <memory>
#include <vector>

namespace halvek::drums
{
class AutomationTables
{
public:
    AutomationTables() = default;
    ~AutomationTables();

    AutomationTables (const AutomationTables&) = delete;
    AutomationTables& operator= (const AutomationTables&) = delete;

    // Message thread.

    /** Stamps the table, publishes it with one atomic exchange, retires the table it replaces and
        frees the retired tables the audio thread is past. */
    void publish (std::unique_ptr<ResolvedAutomation> table);

    /** The table published last (null before the first); valid until the next publish. */
    const ResolvedAutomation* current() const { return owned.get(); }

    /** Frees the retired tables older than the one the audio thread acknowledged last. */
    void reclaim();

    /** Frees every retired table. Only while no audio thread can be applying a table (audio
        stopped, or before it ever started). */
    void reclaimAllWhileAudioStopped();

    std::size_t retiredCount() const { return retired.size(); }

    // Audio thread.

    /** The published table (null before the first), acknowledged as the one in use; a table the
        audio thread acquired stays valid until its next call. Lock-free, no allocation. */
    const ResolvedAutomation* acquire() noexcept;

    /** Whether a table was published since the last acquire. Lock-free, no allocation. */
    bool newerPublished() const noexcept;

private:
    std::atomic<const ResolvedAutomation*> published{nullptr};
    std::atomic<std::uint64_t> acknowledged{0};

    std::unique_ptr<const ResolvedAutomation> owned;
    std::vector<std::unique_ptr<const ResolvedAutomation>> retired;
    std::uint64_t nextSequence = 1;
};
} // namespace halvek::drums
