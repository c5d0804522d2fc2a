// The generic editor's 60 Hz tick: the processor's per-frame duties, the skin sync, header and
// footer, the footer's hover tip, load progress and stop report, size limits, the product hooks,
// the skin view's tick, and the state report and page lines in the diagnostics log. While the
// editor does not show, only the duties that do not draw.
#include "editor/shell/DrumEditor.h"

#include "core/juce/FocusPoll.h"
#include "core/threads/TickDepth.h"
#include "processor/drum/DrumProcessor.h"
#include "skin/menus/PreviewRow.h"

#include <algorithm>
#include <vector>

namespace
{
template <typename T> bool replace (T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

juce::String DrumEditor::loadingText (const juce::String& name, double done, double total, double megabytes)
{
    if (done <= 0.0 || total <= 0.0 || megabytes <= 0.0)
        return "Loading " + name + "...";
    return "Loading " + name + ": " + juce::String (juce::roundToInt (megabytes)) + " of ~" +
           juce::String (juce::roundToInt (total * megabytes / juce::jmin (total, done))) + " MB";
}

void DrumEditor::timerCallback()
{
    auto& probe = processor.tickProbe_;
    const bool showing = showingNow();
    const double start = probe.editorTickBegins (showing);
    tickBody (start, showing);
    probe.editorTickEnded (start);
}

bool DrumEditor::showingNow()
{
    // Hidden, the tick runs at hiddenHz and asks every time; showing, at shownTickHz and asks
    // every 15th. An editor on no window at all is driven by its owner (an off-screen snapshot, a
    // test) and ticks in full, as one that shows. A window that changed visibility is asked at once.
    // Taken whether or not it decides: left set while hidden, it would keep the window's refresh
    // at the display's rate.
    const bool asked = std::exchange (askShowing, false);
    if (showingAge < 0 || !showingCached || asked || ++showingAge >= 15)
    {
        const bool showing = getPeer() == nullptr || isShowing();
        const bool changed = showing != showingCached || showingAge < 0;
        showingCached = showing;
        showingAge = 0;
        // A window manager may map a restored window before it marks it normal, and the mark
        // wakes nothing: a wake-up that found the window hidden looks once more a busy hidden
        // period later, however slowly the resting processor lets the hidden tick run.
        lookAgain = asked && !showing;
        if (changed)
        {
            rest.wake();
            paceRefresh (showing ? 0 : hiddenHz());
            if (skinView != nullptr)
                skinView->setWindowShowing (showing);
            if (headerBar != nullptr)
                headerBar->presetBar().fileWatch.setWindowShowing (showing);
            showingChanged (showing);
            processor.editorShows (showing);
            if (showing)
                halvek::wakeFocusPoll();
        }
        else if (!showing)
        {
            // A wake-up that found the window still hidden: its refresh slows again at once, not
            // at the next hidden tick.
            paceRefresh (hiddenHz());
        }
    }
    // Nothing can take the focus while no window shows. JUCE starts its poll again itself on a
    // focus change (as the window is minimised, for one), so each hidden tick rests it; the window
    // showing again starts it (above).
    if (!showingCached && getPeer() != nullptr)
        halvek::restFocusPoll (getTopLevelComponent());
    // Also after a wake-up that found the window still hidden, and as the processor's tick rests
    // or wakes while it is.
    if (const int interval = 1000 / (showingCached ? shownTickHz : hiddenHz());
        isTimerRunning() && getTimerInterval() != interval)
        paceTick (interval);
    return showingCached;
}

void DrumEditor::paceTick (int intervalMs)
{
    startTimer (intervalMs);
    processor.tickProbe_.editorPaced (intervalMs);
}

int DrumEditor::hiddenHz() const
{
    // Nothing plays, loads or changes in the processor: what the hidden tick keeps up with (hits,
    // the playing groove, the kit's state) comes with a wake of the processor's tick first.
    return processor.tickResting() && !lookAgain ? hiddenRestTickHz : hiddenTickHz;
}

void DrumEditor::processorWoke()
{
    // A showing tick, or a hidden one not slowed, keeps its pace.
    if (showingCached || !isTimerRunning() || getTimerInterval() != 1000 / hiddenRestTickHz)
        return;
    // The next refresh, a hidden tick's period away, brings the tick, which takes its pace.
    paceRefresh (hiddenTickHz);
    startTimer (1);
}

bool DrumEditor::tickWaits (double nowMs, double nextInMs)
{
    // An open menu is modal; its dismissal polls only while one is open, shown or hidden.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        dismiss.watchOpenMenus();
    // Hidden, the tick is slow already; once the window may show again the rest starts over.
    if (!showingCached || askShowing)
    {
        rest.wake();
        armRestWake (false);
        // Hidden, nothing is drawn: the window refreshes no more often than the tick runs.
        paceRefresh (askShowing ? 0 : hiddenHz());
        return false;
    }
    const auto notes = static_cast<std::uint32_t> (processor.noteOnCount.load (std::memory_order_relaxed));
    const bool runs = rest.runs (nowMs, restSigns.count() + notes, lively(), nextInMs);
    const bool resting = rest.resting (nowMs);
    armRestWake (resting);
    // Within the refresh that brought this callback, before it dispatches the repaints: the rest
    // ended by this callback draws at the display's rate from this refresh on.
    paceRefresh (resting && !drawsOnItsOwn() ? halvek::TickRest::restRefreshHz : 0);
    return !runs;
}

bool DrumEditor::drawsOnItsOwn()
{
    if (dialogs.isVisible())
        return true;
    // A caret blinks on a timer of its own.
    auto* text = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    return text != nullptr && isParentOf (text) && text->isCaretVisible() && !text->isReadOnly();
}

void DrumEditor::refreshAtOnce()
{
    if (showingCached && refreshPace() != 0)
        paceRefresh (0);
}

void DrumEditor::watchRestWake (bool watch)
{
    auto& wake = processor.restWake;
    if (watch == wakeWatched || (watch && !wake.watch (this)))
        return;
    wakeWatched = watch;
    if (watch)
    {
        juce::LinuxEventLoop::registerFdCallback (
            wake.fd(),
            [safe = juce::Component::SafePointer<DrumEditor> (this)] (int)
            {
                // An editor deleted by an earlier callback of the same poll is not reached.
                if (safe != nullptr)
                    safe->restWoken();
            });
        return;
    }
    juce::LinuxEventLoop::unregisterFdCallback (wake.fd());
    wake.unwatch (this);
    wakeArmed = false;
}

void DrumEditor::armRestWake (bool resting)
{
    // Armed once as a rest begins: the write disarms it, and only the next rest arms it again.
    if (!wakeWatched || resting == wakeArmed)
        return;
    wakeArmed = resting;
    if (resting)
        processor.restWake.arm();
    else
        processor.restWake.disarm();
}

void DrumEditor::restWoken()
{
    processor.restWake.drain();
    ++wakesSeen;
    // The next callback runs, and the refresh that brings it comes at the display's rate.
    rest.wake();
    refreshAtOnce();
}

void DrumEditor::RestSigns::note()
{
    events.fetch_add (1, std::memory_order_relaxed);
    if (juce::MessageManager::existsAndIsCurrentThread())
        editor.refreshAtOnce();
    else
        editor.processor.restWake.signal();
}

bool DrumEditor::lively()
{
    if (loadingShown || processor.voiceCount.load (std::memory_order_relaxed) > 0)
        return true;
    // The pending slots, which the header's meter takes at every tick.
    for (const std::size_t slot : {0u, 2u})
        if (processor.meterPeaks[slot].load (std::memory_order_relaxed) > silentPeak)
            return true;
    // An open menu follows the pointer in a window of its own, outside the editor's listeners.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

void DrumEditor::wakeToShow()
{
    askShowing = true;
    rest.wake();
    paceRefresh (0);
    if (!showingCached && isTimerRunning())
        startTimer (1);
}

void DrumEditor::ShowWatch::watch (juce::Component* window)
{
    if (window == watched.getComponent())
        return;
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = window;
    if (window != nullptr)
        window->addComponentListener (this);
}

void DrumEditor::tickBody (double now, bool showing)
{
    // Inside the tick, file facts of cached paths come from memory.
    const halvek::drums::ScopedTickDepth batch;
    struct Serial
    {
        explicit Serial (DrumEditor& e) : editor (e) { editor.tickSerial = ++editor.ticks; }
        ~Serial() { editor.tickSerial = 0; }
        DrumEditor& editor;
    } serial (*this);
    processor.applyCurveParameters();
    sync();
    if (!showing)
    {
        // Minimised or hidden: nothing is drawn, so nothing is brought up to date for drawing; the
        // view only keeps up with what it consumes (hits, the playing groove). The first tick
        // after it shows again refreshes everything.
        if (skinView != nullptr && kitView)
            skinView->tickHidden (now);
        // The header's meter takes the output's pending peaks as it draws: hidden, they are let go,
        // or a sound heard while hidden would keep the processor from resting until the window
        // shows again (and show there long after it ended).
        for (const std::size_t slot : {0u, 2u})
            processor.meterPeaks[slot].store (0.0f, std::memory_order_relaxed);
        tickExtra (now);
        productTick (now);
        return;
    }
    headerBar->refresh (now);
    repaintAfterClosedMenus();

    auto& footerView = *footerBar;
    bool repaintFooter = replace (footerView.status, hoverTip());

    juce::String state;
    updateFooterStatus (state);
    auto* c = contentComponent();
    state << ", kit " << processor.state_.kitName.get() << ", skin "
          << (skinView != nullptr ? juce::String (skinName) : juce::String ("none"))
          << (c != nullptr && kitView ? "" : " (hidden)");
    if (state != lastState)
    {
        lastState = state;
        processor.tickProbe_.editorState (state);
    }

    footerView.setWarning (processor.stopReportText());
    if (repaintFooter)
        footerView.repaint();
    footerView.updateReadouts (now);

    if (std::exchange (refitPending, false) && processor.state_.collapsed.get())
        applyLayout();
    refreshSizeLimits();
    layoutLayers();
    tickExtra (now);
    reportPages (now);
    if (processor.state_.collapsed.get())
        return;
    if (skinView != nullptr && kitView)
        skinView->tickAt (now);
    else if (skinView == nullptr)
        contentComponent();
    productTick (now);
}

void DrumEditor::repaintAfterClosedMenus()
{
    // A menu window that closes leaves the area it uncovers to be drawn again on the X server's
    // word; at a display scale of 2 that word is lost at times and the menu's picture stays over
    // the header. Once a desktop window is hidden or gone, the whole window is drawn again, now and
    // once the window's removal has surely reached the server.
    auto& desktop = juce::Desktop::getInstance();
    std::vector<const juce::Component*> windows;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->isVisible())
            windows.push_back (window);
    // Compared by address only: a window hidden or gone since the last tick is never touched.
    const bool closed =
        std::any_of (desktopWindows.begin(), desktopWindows.end(),
                     [&windows] (const auto* seen)
                     { return std::find (windows.begin(), windows.end(), seen) == windows.end(); });
    desktopWindows = std::move (windows);
    if (!closed)
        return;
    getTopLevelComponent()->repaint();
    lateRepaint.startTimer (closedMenuRepaintMs);
}

juce::String DrumEditor::hoverTip()
{
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (under == nullptr)
        return {};
    if (auto* row = dynamic_cast<halvek::drums::skin::PreviewRow*> (under))
        return row->getTooltip();
    if (!isParentOf (under))
        return {};
    if (skinView != nullptr && (under == skinView.get() || skinView->isParentOf (under)))
        if (const auto tip = skinView->tooltipFor (*under); tip.isNotEmpty())
            return tip;
    for (auto* c = under; c != nullptr && c != this; c = c->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            if (const auto tip = client->getTooltip(); tip.isNotEmpty())
                return tip;
    return {};
}

void DrumEditor::updateFooterStatus (juce::String& state)
{
    juce::String status;
    float progress = -1.0f;
    auto& host = processor.kitHost_;
    if (host.status.load() == halvek::drums::KitHost::loadingKit)
    {
        const auto counts = host.progress();
        const auto path = pendingKit();
        const auto name = path.empty() ? processor.state_.kitName.get()
                                       : juce::File (juce::String (path)).getFileNameWithoutExtension();
        status = loadingText (name, counts.samplesLoaded, counts.samplesExpected,
                              (double)counts.bytesLoaded / 1.0e6);
        progress =
            counts.samplesExpected > 0 ? (float)counts.samplesLoaded / (float)counts.samplesExpected : 0.0f;
        state = "loading kit";
    }
    else if (const auto pieces = surface.progress())
    {
        status = loadingText (juce::String (pieces->label), pieces->done, pieces->total, pieces->megabytes);
        progress = pieces->total > 0 ? (float)pieces->done / (float)pieces->total : 0.0f;
        state = "loading piece";
    }
    else if (skinDecoding())
    {
        juce::String name;
        if (auto* kit = host.current())
            name = juce::String (kit->kit.name);
        status = "Loading " + name + "...";
        state = "decoding skin";
    }
    else
    {
        bool written = false;
        status = footerStatus (progress, written);
        state = "idle";
    }
    loadingShown = state != "idle" || progress >= 0.0f;
    auto& footerView = *footerBar;
    const bool infoChanged = replace (footerView.info, status);
    const bool progressChanged = replace (footerView.progress, progress);
    if (infoChanged || progressChanged)
        footerView.repaint();
}

void DrumEditor::reportPages (double now)
{
    if (skinView == nullptr)
        return;
    auto& log = *processor.tickProbe_.log;
    const auto& up = skinView->pageShown();
    // No page asked for: the skin shows its first page, which is what was asked.
    auto asked = skinView->var ("ui.page");
    if (asked.empty())
        asked = up;
    if (asked != askedPage)
    {
        log.log ("skin page asked: %s (up: %s)", asked.c_str(), up.c_str());
        askedPage = asked;
        pageAskedAt = now;
        pageReported = false;
    }
    if (up != upPage)
    {
        log.log ("skin page up: %s", up.c_str());
        upPage = up;
    }
    if (asked == up || pageReported || now - pageAskedAt <= 1000.0)
        return;
    pageReported = true;
    const bool live = kitLive();
    const bool switching = live && !pendingKit().empty();
    log.log ("skin page %s not up after 1 s (up: %s): showing skin %d, collapsed %d, kit live %d, switching "
             "kit %d",
             asked.c_str(), up.c_str(), contentComponent() != nullptr && kitView ? 1 : 0,
             processor.state_.collapsed.get() ? 1 : 0, live && !switching ? 1 : 0, switching ? 1 : 0);
}
