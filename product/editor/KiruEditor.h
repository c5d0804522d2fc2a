// The product's editor: the generic drum editor with the product's header and footer, the
// on-screen keys strip below the footer (shown while the "keysOpen" setting is on, refreshed on
// every tick), a transparent layer over the whole editor that carries the value read-outs of
// hovered and dragged controls, the notices shown one at a time as dialogs, the welcome splash of
// a first start and the developer commands of UI automation. Message thread only.
#pragma once

#include "content/kitmanager/KiruContentPanel.h"
#include "editor/hints/ValueHints.h"
#include "editor/keys/KeysStrip.h"
#include "editor/shell/DrumEditor.h"
#include "product/editor/Notices.h"
#include "product/editor/WelcomeSplash.h"
#include "product/footer/KiruFooter.h"
#include "product/header/KiruHeader.h"

#include <atomic>

class KiruProcessor;

class KiruEditor : public DrumEditor
{
public:
    // Height of the keys strip, in design units.
    static constexpr int keysHeight = 78;

    explicit KiruEditor (KiruProcessor& processor);
    ~KiruEditor() override;

    void resized() override;

    int extraHeight() override;
    void layoutExtra (juce::Rectangle<int> area, float scale) override;
    void tickExtra (double now) override;
    void productTick (double now) override;
    void showingChanged (bool showing) override { hints.setWindowShowing (showing); }
    // The welcome splash's movie plays on a timer of its own.
    bool drawsOnItsOwn() override { return splash != nullptr || DrumEditor::drawsOnItsOwn(); }
    // The product's own skin, written into the cache folder the first time it is asked for.
    std::string fallbackSkin (bool& pending) override;
    // The kit downloads' status line with its progress.
    juce::String footerStatus (float& progress, bool& written) override;

    // The Kit Manager page over the content area: shown exactly while its update asks for it, and
    // kept above every later child but the dialogs, the splash and the hint layer.
    void syncKitManager();
    // Opens Manage Kits (the product menu, the kit surface's hook, the footer's status line).
    void showKitManager();
    // The header's kit choice: the page selects a usable kit, or opens its card on a kit that is
    // not usable while the playing kit plays on.
    void requestKit (const juce::String& kit);
    kiru::KiruContentPanel& kitManagerPage() { return kitManager; }
    void beforeLayout() override;

    // The product's duties of each tick.
    void tickSplash();
    void tickNotices();
    // "Load Both Kits": while it is on and both product kits are installed, the kit host keeps the
    // one not playing built (parked), so that a switch takes it back without a load; once the
    // playing kit is ready, each is built in the background if it is not already. The kits' files
    // are looked at every bothKitsLookMs, and at once when the playing kit or its state changes.
    void keepBothKits (double nowMs);
    static constexpr double bothKitsLookMs = 250.0;
    // A kit is loading, being measured, preparing pieces, or about to load.
    bool isKitBusy();
    // Kit downloads are running, queued or pending: no splash then.
    bool shouldSkipSplash();

    // The developer commands this editor answers (registered at construction, removed at
    // destruction).
    static const juce::StringArray& commandNames();
    // The "layers" command's text: one word per shown child, bottom to top.
    juce::String layersText();
    juce::String keysText();
    juce::String paletteText();

    // Read by tests.
    halvek::drums::KeysStrip& keysStrip() { return keys; }
    juce::Component& hintLayerComponent() { return hintLayer; }
    halvek::ValueHints& valueHints() { return hints; }
    kiru::KiruSplash* splashComponent() { return splash.get(); }
    kiru::Notices* noticesPresenter() { return notices.get(); }
    bool splashDecisionTaken() const { return splashDecided; }
    // Set on a splash shown in this process; no later editor shows one.
    static std::atomic<bool> splashShown;

    kiru::KiruHeader& productHeader() { return static_cast<kiru::KiruHeader&> (header()); }
    kiru::KiruFooter& productFooter() { return static_cast<kiru::KiruFooter&> (footer()); }

private:
    bool keysOpen() const;
    void installHeaderAndFooterHooks();
    KiruProcessor& product();
    void installProductLook();
    void registerCommands();
    void removeCommands();
    void decideSplash();
    void focusSplash();
    void removeSplash();
    void switchNoticesOff();
    void tickStatusClick();
    void installKitManager();
    bool coveredByLaterChild (juce::Component& child, juce::Component* exception);

    std::unique_ptr<kiru::Notices> notices;
    bool noticesOff = false;
    std::unique_ptr<kiru::KiruSplash> splash;
    bool splashDecided = false;
    bool splashFinished = false;
    int readyTicks = 0;
    juce::String statusLink;
    // What keepBothKits last looked at, and when (at < 0: never).
    struct BothKitsLook
    {
        int status = -1;
        const void* kit = nullptr;
        bool measured = false;
        double at = -1.0;
    };
    BothKitsLook bothKitsLook;

    kiru::KiruContentPanel kitManager;
    int kitManagerMode = kiru::KiruContentPanel::none; // the page's mode at the last sync
    halvek::drums::KeysStrip keys;
    juce::Component hintLayer;
    halvek::ValueHints hints{*this};
};
