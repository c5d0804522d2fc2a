// The processor's side of kit loading: a path or a kit name reaches the kit host, "kitName" and
// "kitPath" follow the kit that plays, a kit whose file is gone is let go and retried, and callers
// wait for a kit (also before offline rendering). Message thread unless said otherwise.
#include "processor/drum/DrumProcessor.h"

#include "core/state/ScopedRestoring.h"

#include "core/files/FileFacts.h"
#include "processor/drum/TickClock.h"

#include <thread>
#include <utility>

namespace halvek::drums
{
namespace
{
constexpr double graceMs = 1000.0;
constexpr double watchPeriodMs = 2000.0;
constexpr double retryPeriodMs = 1000.0;

bool isExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

} // namespace

double DrumProcessor::loadRate() const
{
    const double rate = currentSampleRate.load();
    return rate > 0.0 ? rate : 48000.0;
}

void DrumProcessor::loadKitFromMenu (const juce::String& pathOrName)
{
    // The playing kit chosen by its name is its own file again, not a name to look up (which
    // would leave the kit and its mix first).
    const auto* kit = kitHost_.current();
    loadKit (kit != nullptr && pathOrName == juce::String (kit->kit.name) ? juce::String (kit->path)
                                                                          : pathOrName);
    fromMenu = true;
}

void DrumProcessor::loadKit (const juce::String& path)
{
    wakeTick();
    leaveReloadQueue (reloadQueue(), *this);
    if (kitHost_.current() != nullptr)
    {
        loadGraceUntilMs = tickClock::nowMs() + graceMs;
        loadGrace.store (true);
        missStop.busy.store (1);
    }
    fromMenu = false;
    pendingPreset = std::exchange (presetForLoad, {});
    keepPresetMark = !presets_.isModified() && (presets_.activeSlot().origin == PresetSlot::defaults ||
                                                path == state_.kitPath.get() || path == state_.kitName.get());

    if (isExistingFile (path))
    {
        if (state_.kitPath.get() != path)
            kitAwayReload = false;
        kitAway = false;
        refreshKitList();
        requestedPath = path.toStdString();
        mapFollowsKit = kitHost_.current() != nullptr && !surface.drumMaps.differsFromKit();
        kitHost_.load (requestedPath, loadRate());
        return;
    }

    if (state_.kitPath.get() == path)
    {
        if (!kitAway)
            markKitAway();
        return;
    }

    state_.beginUndoStep ("Load kit");
    leaveKit();
    const juce::String name =
        juce::File::isAbsolutePath (path) ? juce::File (path).getFileNameWithoutExtension() : path;
    state_.kitName.set (name);
    state_.kitPath.set (path);
    state_.endUndoStep();
}

void DrumProcessor::markKitAway()
{
    kitAway = true;
    kitAwayReload = true;
    kitAwayAudio.store (true);
    kitAwayAtMs = tickClock::nowMs();
    kitHost_.unload();
}

void DrumProcessor::reportKitMissing()
{
    requestedPath.clear();
    const auto path = state_.kitPath.get();
    if (path.isEmpty())
        return;
    if (const auto* kit = kitHost_.current(); kit != nullptr && kit->path == path.toStdString())
        return;

    const auto name = state_.kitName.get();
    // A product kit's place is taken only where its file is there: an answer that its files have
    // since left would send the settings back and forth between it and the kit found by name.
    const auto location = productKitLocation (name);
    if (location.isNotEmpty() && location != path && isExistingFile (location))
    {
        const ScopedRestoring restoring (state_);
        state_.kitPath.set (location);
        return;
    }

    if (mayLoadKit (name) && isExistingFile (path))
    {
        kitAway = false;
        refreshKitList();
        mapFollowsKit = kitHost_.current() != nullptr && !surface.drumMaps.differsFromKit();
        leaveReloadQueue (reloadQueue(), *this);
        kitHost_.load (path.toStdString(), loadRate());
        return;
    }

    if (const auto found =
            findKitByName (name.isNotEmpty() ? name : juce::File (path).getFileNameWithoutExtension());
        found.isNotEmpty() && found != path)
    {
        const ScopedRestoring restoring (state_);
        state_.kitPath.set (found);
        return;
    }

    if (!reportsMissingKits())
    {
        Notice notice;
        notice.key = "kit-missing";
        notice.title = "Kit not found";
        const auto shown = name.isNotEmpty() ? name : juce::File (path).getFileNameWithoutExtension();
        notice.message = "\"" + shown + "\" is not in your kit folders. It loads once it is back.";
        notice.onceMode = 1;
        notices_.report (notice);
    }
    markKitAway();
}

juce::String DrumProcessor::kitFileFor (const juce::String& name, const juce::String& path)
{
    if (isExistingFile (path))
        return path;
    return findKitByName (name);
}

juce::String DrumProcessor::findKitByName (const juce::String& name)
{
    // A kit name names a kit file of that name in a kit folder; names that could step out of a
    // folder are never looked up.
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name == "." || name == "..")
        return {};
    // The kit list rescans its folders when their listing changed; a kit is found by its name
    // or, failing that, by its file's name.
    if (const auto* entry = kitList_.find (name.toStdString()))
        return juce::String (entry->path);
    for (const auto& entry : kitList_.entries)
        if (juce::File (juce::String (entry.path)).getFileNameWithoutExtension() == name)
            return juce::String (entry.path);
    return {};
}

void DrumProcessor::watchKitFile()
{
    const double now = tickClock::nowMs();
    if (!kitAway)
    {
        if (tickClock::due (lastWatchMs, watchPeriodMs, now))
        {
            lastWatchMs = now;
            if (const auto* kit = kitHost_.current(); kit != nullptr && !kit->path.empty())
            {
                const auto facts = FileFacts::instance()->get (juce::File (juce::String (kit->path)));
                if (!facts.exists || facts.isDirectory)
                    markKitAway();
            }
        }
        if (!kitAway)
            return;
    }
    if (!tickClock::due (kitAwayAtMs, retryPeriodMs, now))
        return;
    kitAwayAtMs = now;

    const auto file = kitFileFor (state_.kitName.get(), state_.kitPath.get());
    if (file.isEmpty())
        return;
    FileFacts::instance()->record (juce::File (file));
    kitAway = false;
    if (file != state_.kitPath.get())
    {
        const ScopedRestoring restoring (state_);
        state_.kitPath.set (file);
    }
    else
    {
        reportKitMissing();
    }
}

void DrumProcessor::releaseKit (const juce::File& file)
{
    const auto* kit = kitHost_.current();
    if (kit != nullptr && juce::File (juce::String (kit->path)) == file)
    {
        markKitAway();
        kitHost_.poll();
    }
}

bool DrumProcessor::waitForKit (double seconds)
{
    const double start = tickClock::nowMs();
    tick();
    if (kitHost_.status.load() != KitHost::loadingKit)
        return true;
    const double deadline = start + seconds * 1000.0;
    double t = start;
    do
    {
        t = tickClock::nowMs();
        if (t > deadline)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        tick();
    } while (kitHost_.status.load() == KitHost::loadingKit);
    return t <= deadline;
}

void DrumProcessor::waitForKitOffline()
{
    if (!kitBusy())
        return;
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && messages->isThisTheMessageThread())
    {
        log_.log ("offline: waiting for the kit to load");
        // The kit host collects the load itself; the tick afterwards reports it.
        kitHost_.waitUntilLoaded();
        return;
    }
    // Loads finish only through the tick: give up when the message thread stops ticking.
    for (;;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        if (tickClock::nowMs() - tickStartMs.load() > 2000.0)
            return;
        if (!kitBusy())
            return;
    }
}

juce::String DrumProcessor::fixHint (const juce::String& name) const
{
    const juce::String subject = name.isNotEmpty() ? name : juce::String ("it");
    const juce::String tail = name.isNotEmpty() ? " to fix it." : ".";
    if (product_.kitManagerName.isNotEmpty())
        return "Download " + subject + " again in " + product_.kitManagerName + tail;
    return "Install " + subject + " again" + tail;
}

void DrumProcessor::syncKitFields()
{
    const auto* kit = kitHost_.current();
    if (kit == nullptr)
        return;
    const juce::String path (kit->path);
    const juce::String name (kit->kit.name);
    if (state_.kitPath.get() == path && state_.kitName.get() == name)
        return;
    const ScopedRestoring restoring (state_);
    state_.kitName.set (name);
    state_.kitPath.set (path);
}
} // namespace halvek::drums
