// The kit host's load observer: a finished load becomes the settings that name the kit, the undo
// step of its kind (a requested kit "Load kit" with its preset, a kit-menu swap "Edit kit", the
// kit the settings already name none), then inserts, variants, user samples, mix, map and tweaks
// are applied again and problems become notices and log lines; a failed load points the settings
// back at the kit that still plays. Message thread (the kit host's poll inside the tick).
#include "processor/drum/DrumProcessor.h"

#include "core/platform/TextFile.h"
#include "core/state/ScopedRestoring.h"
#include "host/kits/LoadNotices.h"
#include "host/kits/MissingSamplesText.h"
#include "processor/drum/KitApplying.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace halvek::drums
{
namespace
{
constexpr const char* returnSizePrefix = "returnSize@";

void reportByKey (MessageCenter& notices, const std::vector<Notice>& list, const juce::String& key)
{
    for (const auto& notice : list)
        if (notice.key == key)
            notices.report (notice);
}

// The decimal return index after the prefix; none for anything else.
std::optional<std::size_t> returnIndexOf (const std::string& key)
{
    if (key.rfind (returnSizePrefix, 0) != 0)
        return std::nullopt;
    const auto digits = key.substr (std::char_traits<char>::length (returnSizePrefix));
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of (digits.begin(), digits.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return (std::size_t)std::stoul (digits);
}
} // namespace

void DrumProcessor::handleKitLoaded (const std::string& path, bool ok)
{
    // A learn waiting for the next played note or controller belonged to the kit before.
    surface.drumMaps.cancelLearn();

    // The load this processor asked for, with what came with the request; a load it did not ask
    // for (or an older one) leaves the pending request alone.
    const bool matched = !requestedPath.empty() && requestedPath == path;
    bool startup = false, menu = false;
    juce::String preset;
    if (matched)
    {
        startup = std::exchange (startupLoad, false);
        menu = std::exchange (fromMenu, false);
        preset = std::exchange (pendingPreset, {});
        requestedPath.clear();
    }

    if (!ok)
    {
        reportLoadFailure();
        return;
    }
    const juce::String loaded (path);
    const bool named = state_.kitPath.get() == loaded;
    // A load nobody here asked for (a session's kit found again) is judged as it lands.
    const bool keepMark =
        matched ? std::exchange (keepPresetMark, false)
                : !presets_.isModified() && (named || presets_.activeSlot().origin == PresetSlot::defaults);

    kitChanging = false;
    kitAwayAudio.store (false);
    applyKitDescription (path);
    reportKitLatency();

    if (!matched && !named)
    {
        // The settings name another kit now. While the kit host loads on, the load that comes
        // next was asked for after this one (a pick, or the settings' kit) and is handled when it
        // finishes: asking for the settings' kit now would replace a pick or load a kit twice.
        if (kitHost_.status.load() == KitHost::loadingKit)
            return;
        reportKitMissing();
        return;
    }

    const auto* kit = kitHost_.current();
    {
        const KitApplying applying (surface);
        if (matched && menu)
        {
            state_.beginUndoStep ("Edit kit");
            if (kit != nullptr)
                state_.kitName.set (juce::String (kit->kit.name));
            state_.kitPath.set (loaded);
            state_.endUndoStep();
            state_.lastKit.set (loaded);
            reapplyKitSettings();
        }
        else if (matched && !named)
        {
            // The start-up kit is where the session begins: nothing of it is undone. So is the
            // first kit of settings that named none, whichever way it was asked for (the product
            // picks its kit before the start-up step runs): an empty kit setting unloads nothing,
            // so there is no kit to go back to.
            std::optional<ScopedRestoring> quiet;
            if (startup || state_.kitPath.get().isEmpty())
                quiet.emplace (state_);
            recordKitLoadStep (path);
            state_.lastKit.set (loaded);
            if (kit != nullptr)
                finishKitLoad (juce::String (kit->kit.name), preset);
            // A preset that left "userSamples" as it was ran no reaction: the new kit takes them now.
            surface.setUserSamples (state_.userSamples.get().toStdString());
        }
        else
        {
            adoptNamedKit();
        }
    }
    finishKitResults (path);
    if (keepMark)
        presets_.keepCurrentAsSaved();
}

void DrumProcessor::recordKitLoadStep (const std::string& path)
{
    state_.beginUndoStep ("Load kit");
    const auto* kit = kitHost_.current();
    if (kit != nullptr)
    {
        leaveKit();
        inserts_.loadKitInserts (kit->kit);
        state_.kitName.set (juce::String (kit->kit.name));
    }
    else
    {
        storeKitMix();
    }
    state_.kitPath.set (juce::String (path), "Load kit");
    state_.endUndoStep();
}

void DrumProcessor::adoptNamedKit()
{
    // The settings found this kit by a name or another spelling of its path: they name it by
    // its own name now (no undo step; the kit did not change).
    syncKitFields();
    const auto* kit = kitHost_.current();
    const bool returned = std::exchange (kitAwayReload, false);
    if (!returned || state_.mix.get().isNotEmpty())
    {
        reapplyKitSettings();
        return;
    }
    // Back after being absent with no mix kept: it starts as a freshly loaded kit would.
    {
        const ScopedRestoring restoring (state_);
        if (kit != nullptr)
        {
            state_.resetTagged (Tag::kit);
            mixer_.clearSolo();
            inserts_.loadKitInserts (kit->kit);
        }
    }
    if (kit != nullptr)
        finishKitLoad (juce::String (kit->kit.name), {});
}

void DrumProcessor::reapplyKitSettings()
{
    surface.applyVariants (state_.variants.get().toStdString());
    surface.setUserSamples (state_.userSamples.get().toStdString());
    if (const auto* kit = kitHost_.current())
    {
        const ScopedRestoring restoring (state_);
        inserts_.addKitDefaults (kit->kit);
    }
    inserts_.sync();
}

void DrumProcessor::finishKitResults (const std::string& path)
{
    mixer_.convertLegacyMix();
    if (const auto* kit = kitHost_.current())
        mixer_.publish (*kit);
    checkMapSilent();

    // A map that was the old kit's own default follows the new kit.
    auto& maps = surface.drumMaps;
    if (std::exchange (mapFollowsKit, false) && maps.differsFromKit() &&
        juce::String (maps.effectiveName()) == state_.mapName.get())
        maps.reapply();

    applyTweaks();
    migrateReturnSizes();

    if (const auto* kit = kitHost_.current())
    {
        const auto notices = kitLoadNotices (kit, {}, product_.kitManagerName);
        if (!kit->kit.skipped.empty())
        {
            juce::StringArray pieces;
            for (const auto& piece : kit->kit.skipped)
                pieces.add (juce::String (piece));
            log_.log ("kit incomplete: %s", pieces.joinIntoString (", ").toRawUTF8());
            reportByKey (notices_, notices, "kit-incomplete");
        }
        if (!kit->missingFiles.empty())
        {
            reportByKey (notices_, notices, "kit-missing-samples");
            // A line per file up to the limit: a kit missing thousands of files must not flood the
            // log (each line is cut at the log's line length anyway).
            log_.log ("missing samples:");
            const juce::String list (missingSamplesList (kit->missingFiles, missingSamplesLogLines));
            juce::StringArray lines;
            lines.addLines (list);
            for (const auto& line : lines)
                log_.log ("%s", line.toRawUTF8());
        }
    }
    log_.log ("kit loaded: %s", path.c_str());
    adoptedKit = kitHost_.current();
    // Every kit taken up is announced ready once it is: a kit that comes back may be built where
    // the one announced before was freed, so the pointer alone cannot tell them apart.
    readyLogged = nullptr;
}

void DrumProcessor::reportLoadFailure()
{
    // The report and the error are copies taken under the kit host's lock.
    const auto missing = kitHost_.publishedMissing();
    if (missing.sourceName.empty())
        log_.log ("kit not loaded: %s", kitHost_.lastError().c_str());
    // The error names the file and its problem; a path that is not UTF-8 leaves the plain advice.
    const auto error = platform::utf8Text (kitHost_.lastError()).value_or (juce::String());
    for (const auto& notice : kitLoadNotices (nullptr, missing, product_.kitManagerName, error))
        notices_.report (notice);
    // The kit that still plays is the one the settings name.
    syncKitFields();
}

void DrumProcessor::reportKitLatency()
{
    const auto* kit = kitHost_.current();
    if (kit == nullptr || kit->engine == nullptr)
        return;
    const auto* tables = kit->engine->tables.get();
    const int latency = tables != nullptr ? std::max (tables->totalLatency, 0) : 0;
    if (!nonRealtime.load())
    {
        const std::lock_guard lock (guardLinesMutex);
        presentGuardLines (guard, latency);
    }
    renderLatency.store (latency);
    prepareBypassLatency (latency);
    setLatencySamples (latency); // the host hears of it only when it changed
}

void DrumProcessor::migrateReturnSizes()
{
    const auto* kit = kitHost_.current();
    if (kit == nullptr)
        return;
    std::map<std::size_t, float> sizes;
    bool legacy = false;
    for (const auto& [key, value] : tweaks_.tweakSet().trims)
        if (key.rfind (returnSizePrefix, 0) == 0)
        {
            legacy = true;
            if (const auto index = returnIndexOf (key))
                sizes[*index] = value;
        }
    if (!legacy)
        return;

    const ScopedRestoring restoring (state_);
    auto chains = inserts_.chains();
    bool changed = false;
    for (const auto& [index, size] : sizes)
    {
        if (index >= kit->kit.returns.size())
            continue;
        const auto found = chains.find ("return:" + kit->kit.returns[index].id);
        if (found == chains.end())
            continue;
        for (auto& insert : found->second)
            if (insert.type == "reverb")
            {
                insert.params["size"] = size;
                changed = true;
                break;
            }
    }
    if (changed)
        inserts_.setStates (chains, {});
    tweaks_.dropReturnSizes();
}
} // namespace halvek::drums
