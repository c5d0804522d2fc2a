// Binds a state's "APPCONFIG" tree to a configuration file: loads it, queues background writes
// of the values this state changes, and takes up changes made by other instances as the writer's
// watch hears them.
#pragma once

#include "core/state/AppConfigFiles.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace halvek
{
class State;

namespace detail
{
class AppConfigBinding : private juce::AsyncUpdater
{
public:
    // watch: take up other instances' changes (and report failed writes) as they happen.
    AppConfigBinding (State& state, juce::File file, bool watch);
    ~AppConfigBinding() override;

    const juce::File& file() const { return path; }

    void reload();
    bool reloadIfChanged();
    void scheduleWrite (const juce::Identifier& id, const juce::var& value);
    void takeError();
    void waitForWrites();

private:
    void handleAsyncUpdate() override;

    State& state;
    juce::File path;
    // Set under the state's lock by reload; read without it by the watch and by reloadIfChanged.
    std::atomic<juce::int64> lastLoaded{0};
    std::shared_ptr<AppConfigFiles::Result> writeResult = std::make_shared<AppConfigFiles::Result>();
    std::shared_ptr<AppConfigFiles> writer = AppConfigFiles::acquire();
    bool watched = false;
};
} // namespace detail
} // namespace halvek
