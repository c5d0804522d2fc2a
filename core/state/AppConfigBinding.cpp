// Loading, writing and watching the app-wide configuration file of one state.
#include "core/state/AppConfigBinding.h"

#include "core/state/State.h"

namespace halvek::detail
{
// Keeps a state's app-config tree and one file in step through the shared writer thread.
// scheduleWrite queues a value; the writer merges it into the file and leaves the file time or the
// error in writeResult, from where takeError passes an error to the state. A reload first waits
// for queued writes, then copies the file over the tree and notifies the state. Comparing the
// file's time with the last loaded and last written ones tells this state's own writes from
// changes made elsewhere.
AppConfigBinding::AppConfigBinding (State& s, juce::File file, bool watch)
    : state (s), path (std::move (file)), watched (watch)
{
    reload();
    if (watched)
    {
        writer->listen (path.getFullPathName(), this);
        writer->watch (path.getFullPathName());
        triggerAsyncUpdate(); // reports a problem the load above found
    }
}

AppConfigBinding::~AppConfigBinding()
{
    // The listener goes first: after that the writer can trigger no new update, so the cancel
    // below is final.
    if (watched)
        writer->unlisten (path.getFullPathName(), this);
    cancelPendingUpdate();
    waitForWrites();
}

void AppConfigBinding::waitForWrites()
{
    writer->flush (path.getFullPathName());
}

void AppConfigBinding::reload()
{
    // Waiting for the writer with this lock held can't deadlock, as the writer thread only
    // triggers async updates on the state's behalf.
    const juce::ScopedLock sl (state.getLock());
    waitForWrites();
    if (!path.existsAsFile())
        return;

    if (const auto tree = readConfigFile (path); tree.isValid())
    {
        state.appConfigTree().copyPropertiesAndChildrenFrom (tree, nullptr);
        // Values a failed write left queued are newer than the file's.
        for (const auto& change : writer->unwritten (path.getFullPathName()))
            state.appConfigTree().setProperty (change.name, change.value, nullptr);
    }
    else
    {
        const std::scoped_lock rl (writeResult->mutex);
        writeResult->error = keepBadConfigFile (path);
    }
    lastLoaded.store (configFileTime (path));
    state.notifyAll();
}

bool AppConfigBinding::reloadIfChanged()
{
    waitForWrites();
    if (!path.existsAsFile())
        return false;
    const auto time = configFileTime (path);
    // With 100 loaded and 120 left by this state's own write, 120 is ignored, while another
    // instance's 130 matches neither and reloads.
    if (time == lastLoaded.load() || time == writeResult->lastWritten.load())
        return false;
    reload();
    return true;
}

void AppConfigBinding::scheduleWrite (const juce::Identifier& id, const juce::var& value)
{
    const juce::ScopedLock sl (state.getLock());
    takeError();
    juce::NamedValueSet changes;
    changes.set (id, value);
    auto xml = state.appConfigTree().createXml();
    writer->enqueue (path.getFullPathName(), changes, xml != nullptr ? xml->toString() : juce::String(),
                     writeResult);
}

void AppConfigBinding::takeError()
{
    juce::String error;
    {
        const std::scoped_lock rl (writeResult->mutex);
        std::swap (error, writeResult->error);
    }
    if (error.isNotEmpty() && state.onError)
        state.onError (error);
}

void AppConfigBinding::handleAsyncUpdate()
{
    takeError();
    const auto seen = writer->watch (path.getFullPathName());
    if (seen == 0 || seen == lastLoaded.load() || seen == writeResult->lastWritten.load())
        return;
    reload();
    if (state.onAppConfigReloaded)
        state.onAppConfigReloaded();
}
} // namespace halvek::detail
