// Reports bulk state edits to the processor's edit handshake.
#include "core/state/StateChanges.h"

#include <juce_core/juce_core.h>

namespace halvek
{
// Registers itself with the state for its own lifetime, so the state and the handshake must
// outlive it, and turns each begin and end into updates of the handshake's atomics.
StateChanges::StateChanges (State& s, EditHandshake& p) : state (s), processor (p)
{
    for (auto& seconds : settle)
        seconds.store (defaultSettleSeconds);
    state.setObserver (this);
}

StateChanges::~StateChanges()
{
    state.setObserver (nullptr);
}

void StateChanges::begin (int kind)
{
    processor.changesInProgress.fetch_add (1);
    const double wanted = settle[(size_t) juce::jlimit (0, 7, kind)].load();
    double current = processor.requestedFadeSeconds.load();
    // A failed exchange reloads current, so the longest fade wins: with 0.05 already stored, a
    // wanted 0.02 changes nothing.
    while (current < wanted && ! processor.requestedFadeSeconds.compare_exchange_weak (current, wanted))
    {
    }
}

void StateChanges::end()
{
    const double last = processor.lastCallbackMs.load();
    const bool audioRunning = processor.nonRealtime.load()
                              || (last != EditHandshake::noCallbackYet
                                  && juce::Time::getMillisecondCounterHiRes() - last
                                         <= processor.lateThresholdMs.load());
    (audioRunning ? processor.softChanges : processor.hardChanges).fetch_add (1);
    // Comes after the soft or hard count, so whoever sees no change in progress can already see
    // this one counted.
    processor.changesInProgress.fetch_sub (1);
}
} // namespace halvek
