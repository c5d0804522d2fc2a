// The product's editor: the generic drum editor with the product's header and footer, the
// on-screen keys strip below the footer
// (shown while the "keysOpen" setting is on, refreshed on every tick) and a transparent layer over
// the whole editor that carries the value read-outs of hovered and dragged controls. Message
// thread only.
#pragma once

#include "editor/hints/ValueHints.h"
#include "editor/keys/KeysStrip.h"
#include "editor/shell/DrumEditor.h"
#include "product/footer/KiruFooter.h"
#include "product/header/KiruHeader.h"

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

    // Read by tests.
    halvek::drums::KeysStrip& keysStrip() { return keys; }
    juce::Component& hintLayerComponent() { return hintLayer; }
    halvek::ValueHints& valueHints() { return hints; }
    kiru::KiruHeader& productHeader() { return static_cast<kiru::KiruHeader&> (header()); }
    kiru::KiruFooter& productFooter() { return static_cast<kiru::KiruFooter&> (footer()); }

private:
    bool keysOpen() const;
    void installHeaderAndFooterHooks();

    halvek::drums::KeysStrip keys;
    juce::Component hintLayer;
    halvek::ValueHints hints{*this};
};
