// The generic editor's skins: which skin belongs to the kit that is live or wanted, the slots of
// skins being read and warmed off the message thread, the switch in one step once the next skin
// is ready, and the skin variables carried through the processor's four texts.
#include "editor/shell/DrumEditor.h"

#include "core/files/FileFacts.h"
#include "editor/skinload/PlaceholderSkinView.h"
#include "editor/skinload/SkinLocation.h"
#include "editor/skinload/SkinStamp.h"
#include "editor/skinload/SkinVariables.h"
#include "processor/drum/DrumProcessor.h"

#include <algorithm>

namespace skin = halvek::drums::skin;

namespace
{
bool hasValue (const std::shared_future<skin::SkinLoad>& future)
{
    return future.valid() && future.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}

skin::VarRules rulesOf (const halvek::drums::DrumProduct& product)
{
    return {product.overlayPages, product.keptAcrossSkins, product.globalVars, product.perSkinVars};
}

// A skin the editor can build a view of: at least one page and a canvas.
bool showable (const skin::SkinLoad& load)
{
    const auto& document = *load.skin;
    return !document.pageIds().empty() && document.canvasWidth() > 0 && document.canvasHeight() > 0;
}

std::string pageInSkinVars (const juce::String& skinVars)
{
    for (const auto& line : juce::StringArray::fromLines (skinVars))
        if (line.startsWith ("ui.page="))
            return line.substring (8).toStdString();
    return {};
}
} // namespace

bool DrumEditor::kitLive() const
{
    return processor.kitHost_.current() != nullptr;
}

std::string DrumEditor::pendingKit() const
{
    if (!surface.loadingKitPath)
        return {};
    auto path = surface.loadingKitPath();
    if (auto* live = processor.kitHost_.current(); live != nullptr && live->path == path)
        return {};
    return path;
}

std::string DrumEditor::wantedKit() const
{
    if (auto pending = pendingKit(); !pending.empty())
        return pending;
    if (auto* live = processor.kitHost_.current())
        return live->path;
    return {};
}

void DrumEditor::sync()
{
    beforeSync();
    const auto pending = pendingKit();
    if (pending != pendingKitPath)
    {
        pendingKitPath = pending;
        updateSkin (true);
    }
    else if (const auto w = wantedSkinPath(); !w.empty())
    {
        if (w != skinPath)
        {
            if (!skinDecoding())
                updateSkin (false);
        }
        else if (!skinDecoding() && skinFilesChanged (w))
            updateSkin (false);
    }

    const int generation = processor.kitHost_.generation.load();
    if (generation != kitGeneration)
    {
        kitGeneration = generation;
        attachments.clear();
        bindMasterFader();
        afterKitChanged();
        updateSkin (true);
    }
}

void DrumEditor::updateSkin (bool relayout)
{
    const auto wanted = wantedKit();
    const auto w = halvek::drums::skinPathFor (wanted);
    // The kit's skin load, and the load shown for it: the same, or the product's own skin when
    // the kit's cannot be shown.
    std::shared_ptr<skin::SkinCache::Entry> entry, shown;
    bool notReady = false, hold = false;
    if (!w.empty())
    {
        auto& slot = skinSlotFor (w);
        entry = shown = slot.entry;
        notReady = !skinSlotReady (slot);
        if (!notReady && !showable (entry->result.get()))
        {
            bool pending = false;
            if (const auto fallback = fallbackSkin (pending); !fallback.empty() && fallback != w)
            {
                auto& standIn = skinSlotFor (fallback);
                shown = standIn.entry;
                notReady = !skinSlotReady (standIn);
            }
            else
                notReady = pending;
        }
    }
    else
    {
        hold =
            skinView != nullptr && (processor.kitHost_.status.load() != halvek::drums::KitHost::kitLoaded ||
                                    halvek::drums::skinLookupPending (wanted));
    }
    const bool switching = skinView != nullptr && kitLive() && !pendingKit().empty();

    bool doSwitch = false;
    if (w == skinPath)
        doSwitch = !w.empty() && entry->stamp != skinStamp && !(notReady || hold || switching);
    else
        doSwitch = !(notReady || hold || switching);

    if (doSwitch)
    {
        skinPath = w;
        skinStamp = entry != nullptr ? entry->stamp : std::string();
        skinName = juce::File (juce::String (wanted)).getFileNameWithoutExtension().toStdString();
        skinMessages.clear();
        if (skinView != nullptr)
            removeChildComponent (skinView.get());
        skinView.reset();
        relayout = true;
        if (entry != nullptr)
            buildSkinView (entry->result.get(), shown->result.get());
    }

    if (skinView != nullptr)
        skinView->setInterceptsMouseClicks (!(kitLive() && !pendingKit().empty()),
                                            !(kitLive() && !pendingKit().empty()));
    if (relayout)
        applyLayout();
}

void DrumEditor::reportSkinProblems (const skin::SkinLoad& kit, bool replaced)
{
    auto& probe = processor.tickProbe_;
    for (const auto& message : kit.messages)
    {
        skinMessages << juce::String (message) << "\n";
        if (probe.log != nullptr)
            probe.log->log ("[%d] skin %s: %s", probe.instance, skinPath.c_str(), message.c_str());
    }
    if (showable (kit))
        return;
    halvek::Notice notice;
    notice.key = "skin-load";
    notice.title = "Skin not shown";
    notice.onceMode = 2; // once per process: an editor opened again says no more
    notice.message = "The skin of " + juce::String (skinName) + " could not be read" +
                     (replaced ? juce::String (", so the instrument's own skin is shown") : juce::String()) +
                     (kit.messages.empty() ? juce::String (".") : ": " + juce::String (kit.messages.front()));
    processor.notices_.report (notice);
}

void DrumEditor::buildSkinView (const skin::SkinLoad& kit, const skin::SkinLoad& result)
{
    const bool replaced = &kit != &result && showable (result);
    reportSkinProblems (kit, replaced);
    if (!showable (result))
    {
        // Nothing to show: a page that says why, at the product's content size.
        const auto size = productContentSize();
        const juce::Point<int> area = size.getWidth() >= 1 && size.getHeight() >= 1
                                          ? juce::Point<int> (size.getWidth(), size.getHeight())
                                          : juce::Point<int> (plainWidth, plainContentHeight);
        juce::StringArray lines;
        for (const auto& message : kit.messages)
            lines.add (juce::String (message));
        skinView = std::make_unique<skin::PlaceholderSkinView> (area, juce::String (skinPath), lines);
        addChildComponent (*skinView, 0);
        raiseDialogLayer();
        return;
    }

    const auto& product = processor.product_;
    auto view = skin::skinFormat().makeView (surface, processor.internalSet, result.skin);
    if (view == nullptr)
        return;
    viewKitPath = wantedKit();
    view->setRebuildCheck ([this]
                           { return kitLive() && pendingKit().empty() && wantedKit() == viewKitPath; });
    view->overlayPages = product.overlayPages;
    view->setVars (product.varDefaults);
    for (const auto& name : product.globalVars)
    {
        const auto fallback = view->var (name);
        view->bindVar (
            name,
            [this, name, fallback]
            { return skin::globalVarOf (processor.state_.skinSettings.get(), name).value_or (fallback); },
            [this, name] (const std::string& value)
            {
                processor.state_.skinSettings.set (
                    skin::withGlobalVar (processor.state_.skinSettings.get(), name, value), {});
            });
    }
    productSkin (*view);
    skinView = std::move (view);
    restoreVariables();
    saveVariables();
    skinView->onVariablesChanged = [this] { saveVariables(); };
    // Made while the window is out of sight, the view starts as the window is.
    if (showingAge >= 0 && !showingCached)
        skinView->setWindowShowing (false);
    addChildComponent (*skinView, 0);
    raiseDialogLayer();
}

void DrumEditor::restoreVariables()
{
    auto& state = processor.state_;
    const skin::VarTexts texts{state.skinVars.get(), state.kitPages.get(), state.kitVars.get(),
                               state.skinSettings.get()};
    auto* view = skinView.get();
    const skin::VarTarget target{
        skinName, skinPath, [view] (const std::string& id) { return view->hasPage (id); },
        [view] (const std::string& name, const std::string& value) { return view->canSetTo (name, value); }};
    const auto vars =
        skin::restoreVariables (texts, rulesOf (processor.product_), target, processor.lastSkinVarsWritten);
    if (!vars.empty())
    {
        const auto callback = std::exchange (view->onVariablesChanged, {});
        view->setVars (vars);
        view->onVariablesChanged = callback;
    }
}

void DrumEditor::saveVariables()
{
    if (skinView == nullptr)
        return;
    auto& state = processor.state_;
    const auto rules = rulesOf (processor.product_);
    const auto vars = skinView->variables();
    const auto text = skin::skinVarsText (skinName, vars);
    processor.lastSkinVarsWritten = text;
    state.skinVars.set (text, {});

    if (!skinName.empty() && !rules.perSkinVars.empty())
    {
        const auto kitVars = skin::kitVarsText (state.kitVars.get(), skinName, rules, vars);
        if (kitVars != state.kitVars.get())
            state.kitVars.set (kitVars, {});
    }
    const auto page = skin::pageToRemember (vars, rules);
    if (!skinName.empty() && !page.empty() && skin::kitPageOf (state.kitPages.get(), skinName) != page)
        state.kitPages.set (skin::kitPagesText (state.kitPages.get(), skinName, page), {});
}

void DrumEditor::prefetchSkin (const std::string& kitPath)
{
    const auto path = halvek::drums::skinPathFor (kitPath);
    if (path.empty())
        return;
    if (std::none_of (skinList.begin(), skinList.end(), [&] (const SkinSlot& s) { return s.path == path; }))
        skinSlotFor (path);
}

std::string DrumEditor::wantedSkinPath()
{
    // Within one tick the kit's files are as the tick found them: the wanted kit's skin is looked
    // up once (sync, the footer and their decoding questions ask for it). Inside ticks the file
    // facts answer from memory and count every change of it, so a settled answer holds across
    // ticks until they change.
    auto wanted = wantedKit();
    const auto changes = halvek::drums::FileFacts::changes();
    if (tickSerial != 0 && skinQuery.kitPath == wanted &&
        (skinQuery.tick == tickSerial || (skinQuery.settled && skinQuery.factsChanges == changes)))
        return skinQuery.skinPath;
    ++skinPathQueries;
    bool settled = false;
    auto path = halvek::drums::skinPathFor (wanted, settled);
    if (tickSerial != 0)
        skinQuery = {tickSerial, std::move (wanted), path, settled, changes};
    return path;
}

bool DrumEditor::skinDecoding()
{
    const auto path = wantedSkinPath();
    if (path.empty())
        return false;
    for (auto& slot : skinList)
        if (slot.path == path)
            return !skinSlotReady (slot);
    return false;
}

bool DrumEditor::skinFilesChanged (const std::string& path)
{
    // The walk over the skin's folder is left to a window that shows: a changed skin is taken up
    // within a second of its showing again.
    if (path != skinPath || !showingCached)
        return false;
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastSkinCheck < 1000.0)
        return false;
    lastSkinCheck = now;
    // The stamp's facts of the skin's file come from memory here and may lag a change made just
    // before the watch began: a second walk, a check later, covers that; after it the watch
    // answers until something in the folder changes.
    const bool watched = skinWatch.quiet() && watchedSkin == path;
    if (watched && watchConfirmed && watchedStamp == skinStamp)
        return false;
    if (watched)
        watchConfirmed = true;
    else
    {
        // Watched before the walk, so that a change during it is seen at the next check.
        const juce::File file (path);
        skinWatch.arm (file.existsAsFile() ? file.getParentDirectory() : juce::File());
        watchedSkin = path;
        watchConfirmed = false;
    }
    watchedStamp = skin::skinStamp (path);
    ++skinWalkCount;
    return watchedStamp != skinStamp;
}

DrumEditor::SkinSlot& DrumEditor::skinSlotFor (const std::string& path)
{
    if (auto found = std::find_if (skinList.begin(), skinList.end(),
                                   [&] (const SkinSlot& s) { return s.path == path; });
        found != skinList.end())
    {
        if (skin::skinStamp (path) == found->entry->stamp)
        {
            std::rotate (found, found + 1, skinList.end());
            return skinList.back();
        }
        skinList.erase (found);
    }

    auto entry = skin::SkinCache::instance().get (path, pageInSkinVars (processor.state_.skinVars.get()));
    skinList.push_back ({path, entry, pageInSkinVars (processor.state_.skinVars.get()), nullptr, false});

    auto& recent = processor.recentSkins;
    std::shared_ptr<const void> held = entry;
    recent.erase (std::remove (recent.begin(), recent.end(), held), recent.end());
    recent.push_back (held);
    while (recent.size() > 2)
        recent.erase (recent.begin());

    for (std::size_t i = 0; skinList.size() > 2 && i + 1 < skinList.size();)
    {
        if (skinList[i].path != skinPath && skinSlotReady (skinList[i]))
            skinList.erase (skinList.begin() + (std::ptrdiff_t)i);
        else
            ++i;
    }
    return skinList.back();
}

bool DrumEditor::skinSlotReady (SkinSlot& slot)
{
    if (slot.ready)
        return true;
    if (!hasValue (slot.entry->result))
        return false;
    if (slot.warming != nullptr && slot.warming->load())
        return false;
    const auto& document = slot.entry->result.get().skin;
    auto art = document->undecodedArt (skin::pagesToWarm (*document, slot.page));
    if (art.empty())
    {
        slot.ready = true;
        return true;
    }
    slot.warming = std::make_shared<std::atomic<bool>> (true);
    skin::SkinCache::instance().warmInBackground (document, std::move (art), slot.warming);
    return false;
}
