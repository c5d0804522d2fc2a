// The generic editor of the drum instrument: a header bar on top, the content (the kit's skin or
// a product-supplied component) scaled to the window, a footer below, an optional product strip
// and a dialog layer over everything. It ticks at up to 60 Hz with its window's refresh, finds and
// loads the kit's skin off the message thread, switches skins in one step when the next is ready,
// keeps the skin's variables in the processor's settings and writes its state report to the
// diagnostics log. The product editor derives from it and fills the hooks. Message thread only.
#pragma once

#include "editor/bars/DrumHeader.h"
#include "editor/bars/FooterBar.h"
#include "editor/look/LookAndFeel.h"
#include "editor/shell/ControlAttachments.h"
#include "editor/shell/DialogLayer.h"
#include "editor/shell/MenuAutoDismiss.h"
#include "editor/shell/MenuPresentation.h"
#include "editor/shell/ParameterMappedEditor.h"
#include "editor/shell/RefreshTimer.h"
#include "editor/shell/TickRest.h"
#include "editor/shell/WindowScaling.h"
#include "editor/skinload/FolderWatch.h"
#include "editor/skinload/SkinCache.h"
#include "editor/skinload/SkinViewBase.h"
#include "processor/drum/RestWake.h"
#include "processor/drum/TickPace.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvek::drums
{
class DrumProcessor;
class KitSurface;
} // namespace halvek::drums

class DrumEditor : public halvek::ParameterMappedEditor,
                   public halvek::MenuPresentation,
                   public halvek::WindowScaling,
                   private halvek::RefreshTimer
{
public:
    using SkinView = halvek::drums::skin::SkinViewBase;

    DrumEditor (halvek::drums::DrumProcessor& processor,
                std::unique_ptr<halvek::drums::DrumHeader> header = {},
                std::unique_ptr<halvek::drums::FooterBar> footer = {});
    ~DrumEditor() override;

    // Finishes construction: binds the master fader, marks old hits seen, sets the first size,
    // syncs the skin, reports the opening and starts the 60 Hz timer. Called once.
    void open();
    // Stops the timer and lets go of bindings and decoded art; safe to run twice.
    void closeDown();
    // Fits window size, visibility and size limits to the current state.
    void applyLayout();
    // Stores the window scale and lays out again.
    void setWindowScale (float scale) override;
    // A component (already a child) that always covers the content area.
    void addLayer (juce::Component& layer);
    void raiseDialogLayer();

    // Skins (the skin switching and loading).
    struct SkinSlot
    {
        std::string path;
        std::shared_ptr<halvek::drums::skin::SkinCache::Entry> entry;
        std::string page;
        std::shared_ptr<std::atomic<bool>> warming;
        bool ready = false;
    };
    void sync();
    void updateSkin (bool relayout);
    void prefetchSkin (const std::string& kitPath);
    bool skinDecoding();
    // The wanted kit's skin ("skin.json" path; empty for none or not yet found).
    std::string wantedSkinPath();
    bool skinFilesChanged (const std::string& path);
    SkinSlot& skinSlotFor (const std::string& path);
    bool skinSlotReady (SkinSlot& slot);
    const std::vector<SkinSlot>& skinSlots() const { return skinList; }
    std::string pendingKit() const;
    std::string wantedKit() const;

    // The 60 Hz tick (public for tests that drive it).
    void timerCallback() override;
    // The tick's period: 1000 / shownTickHz while the editor shows, 1000 / hiddenTickHz while not,
    // and 1000 / hiddenRestTickHz while not and the processor's tick rests (but for the one look
    // after a wake-up that found the window hidden).
    int tickIntervalMs() const { return getTimerInterval(); }
    // How many times a tick looked up the wanted kit's skin path.
    std::uint64_t skinPathLookups() const { return skinPathQueries; }
    // How many times the shown skin's stamp was worked out to see whether its files changed.
    std::uint64_t skinStampChecks() const { return skinWalkCount; }
    static constexpr int shownTickHz = 60;
    static constexpr int hiddenTickHz = 4;
    static constexpr int hiddenRestTickHz = 1;
    // Whether the tick due at `nowMs` (hi-res counter) waits because the showing editor is at rest
    // (nothing plays, sounds, loads or was touched for a while: TickRest); the window's refresh
    // asks before each tick, the next one `nextInMs` later (public for tests that drive it).
    // At rest the window refreshes at TickRest::restRefreshHz (hidden, as the hidden tick), and a sign
    // of activity puts the display's rate back before the refresh dispatches what it draws.
    bool tickWaits (double nowMs, double nextInMs);
    const halvek::TickRest& tickRest() const { return rest; }
    // Output peaks below this are silence to the rest (far below any meter's floor).
    static constexpr float silentPeak = halvek::drums::RestWake::silentPeak;
    // Rests the processor's wake-up ended (read by tests).
    std::uint64_t restWakes() const { return wakesSeen; }

    // Loading texts of the footer: "Loading <name>..." or with megabytes of an estimated total.
    static juce::String loadingText (const juce::String& name, double done, double total, double megabytes);
    // The largest scale the display allows for the content (1.0 without content).
    float maximumScale();

    int getControlParameterIndex (juce::Component& component) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    // Menu presentation.
    int menuHosting() const override { return 0; } // menus as desktop windows
    juce::Component* menuParent() const override { return nullptr; }
    juce::Component* dialogLayer() const override { return &const_cast<DrumEditor*> (this)->dialogs; }
    juce::LookAndFeel* menuLook() const override;

    // Product hooks.
    virtual juce::Component* genericView() { return nullptr; }
    virtual juce::Rectangle<int> productContentSize() { return {}; }
    virtual int extraHeight() { return 0; }
    virtual void layoutExtra (juce::Rectangle<int> area, float scale) {}
    virtual void tickExtra (double now) {}
    virtual void genericViewResized (juce::Rectangle<int> bounds) {}
    virtual void beforeSync() {}
    virtual void afterKitChanged() {}
    virtual void productTick (double now) {}
    // The window began or stopped showing (hidden or minimised), as the tick found it.
    virtual void showingChanged (bool showing) {}
    // Something in the window draws at a pace of its own, on no tick (a dialog, a text caret, a
    // movie): the window keeps the display's refresh rate while the tick rests. Products add theirs.
    virtual bool drawsOnItsOwn();
    virtual juce::String footerStatus (float& progress, bool& written)
    {
        progress = -1.0f;
        written = false;
        return {};
    }
    virtual void beforeLayout() {}
    virtual void productSkin (SkinView& view) {}
    // The product's own skin, shown in place of a kit's skin that cannot be shown: the path of its
    // "skin.json", empty when the product has none; `pending` while it is still being made.
    virtual std::string fallbackSkin (bool& pending)
    {
        pending = false;
        return {};
    }

    // Read by tests and the product.
    halvek::drums::DrumHeader& header() { return *headerBar; }
    halvek::drums::FooterBar& footer() { return *footerBar; }
    SkinView* skin() { return skinView.get(); }
    halvek::DialogLayer& dialogLayerComponent() { return dialogs; }
    const juce::String& stateText() const { return lastState; }
    bool showsKitView() const { return kitView; }
    void setKitView (bool on);
    const juce::String& skinMessageText() const { return skinMessages; }
    float scaleApplied() const { return lastScale; }
    halvek::MenuAutoDismiss& menuDismissal() { return dismiss; } // read by tests

protected:
    halvek::LookAndFeel look;
    halvek::drums::DrumProcessor& processor;
    halvek::drums::KitSurface& surface;
    halvek::ControlAttachments attachments;

private:
    class PressWatch : public juce::MouseListener
    {
    public:
        explicit PressWatch (DrumEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        DrumEditor& editor;
    };

    // The window holding the editor, watched so that a hidden editor notices at once that it may
    // show again: the window brought to the front (as it maps again after being minimised) or
    // made visible wakes the slow hidden tick, which asks the window system.
    class ShowWatch : public juce::ComponentListener
    {
    public:
        explicit ShowWatch (DrumEditor& e) : editor (e) {}
        ~ShowWatch() override { watch (nullptr); }
        void watch (juce::Component* window);
        void componentBroughtToFront (juce::Component&) override { editor.wakeToShow(); }
        void componentVisibilityChanged (juce::Component&) override { editor.wakeToShow(); }

    private:
        DrumEditor& editor;
        juce::Component::SafePointer<juce::Component> watched;
    };

    // Signs of activity that no atomic of the processor counts: pointer and key input anywhere in
    // the editor, and parameter changes from the host, a preset or automation (on any thread).
    // Those on the message thread put the window's refresh rate back at once, before the repaint
    // they cause is dispatched; the others give the processor's wake-up (RestWake).
    class RestSigns : public juce::MouseListener,
                      public juce::KeyListener,
                      public juce::AudioProcessorListener
    {
    public:
        explicit RestSigns (DrumEditor& e) : editor (e) {}
        std::uint64_t count() const noexcept { return events.load (std::memory_order_relaxed); }

        void mouseMove (const juce::MouseEvent&) override { note(); }
        void mouseEnter (const juce::MouseEvent&) override { note(); }
        void mouseExit (const juce::MouseEvent&) override { note(); }
        void mouseDown (const juce::MouseEvent&) override { note(); }
        void mouseDrag (const juce::MouseEvent&) override { note(); }
        void mouseUp (const juce::MouseEvent&) override { note(); }
        void mouseDoubleClick (const juce::MouseEvent&) override { note(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { note(); }
        void mouseMagnify (const juce::MouseEvent&, float) override { note(); }
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            note();
            return false;
        }
        bool keyStateChanged (bool, juce::Component*) override
        {
            note();
            return false;
        }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { note(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { note(); }

    private:
        // Any thread: the host's parameter changes may come on the audio thread, which moves the
        // count and gives the wake-up (the check of the thread reads no lock).
        void note();
        DrumEditor& editor;
        std::atomic<std::uint64_t> events{0};
    };

    // The standalone window's keys: space plays or stops the groove, Ctrl+Z and Ctrl+Shift+Z undo
    // and redo.
    class WindowKeys : public juce::KeyListener
    {
    public:
        explicit WindowKeys (DrumEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    private:
        DrumEditor& editor;
    };

    // Layout parts.
    juce::Component* contentComponent();
    void layoutLayers();
    void refreshSizeLimits();
    juce::Rectangle<int> displayUserArea();
    void bindMasterFader();

    // Tick parts.
    bool callbackWaits (double nowMs, double nextInMs) override { return tickWaits (nowMs, nextInMs); }
    // Something sounds, loads or holds the pointer's attention now (a menu or modal dialog).
    bool lively();
    void tickBody (double now, bool showing);
    // Whether the editor shows on the screen, asked of the window system four times a second while
    // it does (on Linux each question is a round trip to the display server); while it does not,
    // the tick slows to hiddenHz and the window's coming back wakes it (ShowWatch).
    bool showingNow();
    // The next tick asks whether the window shows; a hidden editor's next tick comes at once.
    void wakeToShow();
    // The hidden tick's rate: hiddenRestTickHz while the processor's tick rests, else (and for the
    // look after a wake-up that found the window hidden) hiddenTickHz.
    int hiddenHz() const;
    // The processor's tick left its rest: a hidden tick slowed with it comes with the next refresh
    // and at hiddenTickHz from then on.
    struct ProcessorWake : halvek::drums::TickWakeListener
    {
        explicit ProcessorWake (DrumEditor& e) : editor (e) {}
        void tickWoke() override { editor.processorWoke(); }
        DrumEditor& editor;
    };
    void processorWoke();
    // Sets the tick's interval and tells the tick probe.
    void paceTick (int intervalMs);
    // A showing window slowed at rest gets the display's refresh rate back now.
    void refreshAtOnce();
    // The processor's wake-up is armed while the showing editor rests and watched by the message
    // loop from open to closeDown; its descriptor ready ends the rest at once.
    void watchRestWake (bool watch);
    void armRestWake (bool resting);
    void restWoken();
    juce::String hoverTip();
    void repaintAfterClosedMenus();
    void updateFooterStatus (juce::String& state);
    void reportPages (double now);

    // Skin parts.
    // Builds the view of `shown` for the kit's skin `kit` (the same load, or the product's own
    // skin standing in); a skin that cannot be shown at all gets a page listing its problems.
    void buildSkinView (const halvek::drums::skin::SkinLoad& kit, const halvek::drums::skin::SkinLoad& shown);
    void reportSkinProblems (const halvek::drums::skin::SkinLoad& kit, bool replaced);
    void restoreVariables();
    void saveVariables();
    bool kitLive() const;

    // The content area without a skin: its width and height at scale 1.
    static constexpr int plainWidth = 1100;
    static constexpr int plainContentHeight = 640;

    std::unique_ptr<halvek::drums::DrumHeader> headerBar;
    std::unique_ptr<halvek::drums::FooterBar> footerBar;
    std::string askedPage, upPage;
    double pageAskedAt = 0.0;
    bool pageReported = false;
    halvek::DialogLayer dialogs;
    juce::Component content;
    std::vector<juce::Component::SafePointer<juce::Component>> layers;
    PressWatch pressWatch{*this};
    std::unique_ptr<SkinView> skinView;
    std::string skinPath, skinName, skinStamp;
    juce::String skinMessages;
    double lastSkinCheck = 0.0;
    // The shown skin's folder, watched since its stamp was last worked out (watchedStamp).
    halvek::drums::skin::FolderWatch skinWatch;
    std::string watchedSkin, watchedStamp;
    bool watchConfirmed = false; // a walk a check after the watch began found watchedStamp
    std::uint64_t skinWalkCount = 0;
    // The tick running now (0 outside ticks) and the skin path found for a kit in it.
    std::uint64_t tickSerial = 0, ticks = 0;
    // The wanted kit's skin path as last looked up: in that tick, and in later ones while it was
    // the settled answer and the file facts have not changed since.
    struct SkinQuery
    {
        std::uint64_t tick = 0;
        std::string kitPath, skinPath;
        bool settled = false;
        std::uint64_t factsChanges = 0;
    } skinQuery;
    std::uint64_t skinPathQueries = 0;
    std::vector<SkinSlot> skinList;
    std::string viewKitPath; // the wanted kit when the skin view was built
    bool kitView = true;
    float lastScale = 1.0f;
    bool inLayout = false;
    bool scaledLayoutReady = false;
    bool refitPending = false;
    juce::Rectangle<int> displayArea;
    // The work area is a property on the display server: asked again only every displayAskTicks
    // ticks, or at once when the window moved or changed size.
    static constexpr int displayAskTicks = 30;
    int displayAge = -1;
    juce::Rectangle<int> displayAskedFor;
    int kitGeneration = -1;
    std::string pendingKitPath;
    juce::String masterTip;
    juce::String lastState;
    RestSigns restSigns{*this};
    halvek::TickRest rest;
    bool wakeWatched = false, wakeArmed = false;
    std::uint64_t wakesSeen = 0;
    bool loadingShown = false; // the footer shows a load's progress
    bool showingCached = false;
    int showingAge = -1;     // ticks since the window system was last asked; -1 never
    bool askShowing = false; // the window's visibility changed since
    bool lookAgain = false;  // a wake-up found the window hidden: the next hidden tick comes soon
    ShowWatch showWatch{*this};
    ProcessorWake processorWake{*this};
    halvek::MenuAutoDismiss dismiss{*this};
    WindowKeys windowKeys{*this};
    juce::Component::SafePointer<juce::Component> keyWindow;
    bool opened = false;
    std::vector<const juce::Component*> desktopWindows; // shown at the last tick (menus among them)
    static constexpr int closedMenuRepaintMs = 150;
    // The second drawing after a closed menu, once its window's removal has surely reached the
    // X server.
    struct LateRepaint : juce::Timer
    {
        explicit LateRepaint (juce::Component& e) : editor (e) {}
        void timerCallback() override
        {
            stopTimer();
            editor.getTopLevelComponent()->repaint();
        }
        juce::Component& editor;
    } lateRepaint{*this};
};
