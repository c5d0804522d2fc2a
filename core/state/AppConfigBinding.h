// Binds a state's "APPCONFIG" tree to a configuration file: loads it, queues background writes
// of the values this state changes, and polls for changes made by other instances.
#pragma once

#include "core/state/AppConfigFiles.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace halvek
{
class State;

namespace detail
{
class AppConfigBinding : private juce::Timer
{
public:
    AppConfigBinding (State& state, juce::File file, int pollHz);
    ~AppConfigBinding() override;

    const juce::File& file() const { return path; }

    void reload();
    bool reloadIfChanged();
    void scheduleWrite (const juce::Identifier& id, const juce::var& value);
    void takeError();
    void waitForWrites();

private:
    void timerCallback() override;

    State& state;
    juce::File path;
    // Set under the state's lock by reload; read without it by the poll and by reloadIfChanged.
    std::atomic<juce::int64> lastLoaded { 0 };
    std::shared_ptr<AppConfigFiles::Result> writeResult = std::make_shared<AppConfigFiles::Result>();
    std::shared_ptr<AppConfigFiles> writer = AppConfigFiles::acquire();
};
} // namespace detail
} // namespace halvek
