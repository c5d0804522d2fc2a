// The processor's bulk-edit observer: it tells the audio callback, through the processor's
// edit handshake, that settings are changing and whether audio was running when they settled.
#pragma once

#include "core/state/BulkEditObserver.h"
#include "core/state/EditHandshake.h"
#include "core/state/State.h"

#include <array>
#include <atomic>

namespace halvek
{
class StateChanges : public BulkEditObserver
{
public:
    static constexpr double defaultSettleSeconds = 0.02;

    StateChanges (State& state, EditHandshake& processor);
    ~StateChanges() override;

    void begin (int kind) override;
    void end() override;

    void setSettleSeconds (int kind, double seconds) { settle[(size_t) kind].store (seconds); }

private:
    State& state;
    EditHandshake& processor;
    std::array<std::atomic<double>, 8> settle;
};
} // namespace halvek
