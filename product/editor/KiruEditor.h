// The product's editor: the generic drum editor with the product's header and footer, the
// on-screen keys strip below the footer (shown while the "keysOpen" setting is on, refreshed on
// every tick), a transparent layer over the whole editor that carries the value read-outs of
// hovered and dragged controls, the notices shown one at a time as dialogs, the welcome splash of
// a first start and the developer commands of UI automation. Message thread only.
#pragma once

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
    // The product's own skin, written into the cache folder the first time it is asked for.
    std::string fallbackSkin (bool& pending) override;

    // The product's duties of each tick.
    void tickSplash();
    void tickNotices();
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
    void removeSplash();
    void switchNoticesOff();

    std::unique_ptr<kiru::Notices> notices;
    bool noticesOff = false;
    std::unique_ptr<kiru::KiruSplash> splash;
    bool splashDecided = false;
    bool splashFinished = false;
    int readyTicks = 0;

    halvek::drums::KeysStrip keys;
    juce::Component hintLayer;
    halvek::ValueHints hints{*this};
};
